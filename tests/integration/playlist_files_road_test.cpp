// Playlist files through the program's own window: an M3U file dropped on the window becomes a
// playlist on Home with its songs (one of them copied in from outside the songs folder, one
// entry missing), and its page reorders its rows from the keyboard, the order stored.

#include "support/audio_fixtures.h"
#include "support/library_env.h"
#include "support/test_support.h"
#include "support/window_steps.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QMimeData>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(VirelPlugin)

using TestSupport::await;
using namespace WindowSteps;

namespace {

// Drags `mime` over the middle of the window and drops it there, as the window system does.
void dropOn(QQuickWindow *window, const QMimeData &mime) {
  const QPoint middle(window->width() / 2, window->height() / 2);
  QDragEnterEvent enter(middle, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window, &enter);
  QDragMoveEvent move(middle, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window, &move);
  QDropEvent drop(QPointF(middle), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window, &drop);
}

// The titles the playlist page's rows show, in order.
QStringList rowTitles(QQuickItem *list) {
  QStringList titles;
  const int count = list->property("count").toInt();
  for (int i = 0; i < count; ++i) {
    QQuickItem *row = rowOf(list, i);
    titles.append(row ? row->property("song").value<Song>().title() : QString());
  }
  return titles;
}

}  // namespace

class PlaylistFilesRoadTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { qputenv("VIREL_AUDIO_OUTPUT", "null"); }

  void droppedPlaylistShowsOnHomeAndItsPageReordersByKeyboard() {
    TestSupport::LibraryEnv env;
    QVERIFY(addSongs(env, {QStringLiteral("Alpha"), QStringLiteral("Beta")}, 1.0));
    const QString outside = env.path(QStringLiteral("outside"));
    QVERIFY(QDir().mkpath(outside));
    const QString gamma = AudioFixtures::tone(QStringLiteral("mp3"), 1.0, QStringLiteral("Gamma"));
    QVERIFY(!gamma.isEmpty() && QFile::copy(gamma, outside + QStringLiteral("/Gamma.mp3")));
    const QString music = QDir(env.musicDir()).absolutePath();
    const QString file = outside + QStringLiteral("/Road Trip.m3u");
    QVERIFY(TestSupport::writeFile(file, ("#EXTM3U\r\n#EXTINF:1,x - Beta\r\n" + music + "/Beta.mp3\r\nGamma.mp3\r\n" +
                                          "missing.mp3\r\n" + music + "/Alpha.mp3\r\n")
                                             .toUtf8()));

    ProgramWindow app(env.store.get());
    QVERIFY(app.open());
    QQuickWindow *window = app.window();
    QQuickItem *content = window->contentItem();
    QVERIFY(openTab(window, 0));
    QTRY_VERIFY_WITH_TIMEOUT(tabsLoaded(window), 60000);
    QVERIFY(named(content, QStringLiteral("importPlaylistButton")));

    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(file)});
    dropOn(window, mime);
    QTRY_VERIFY_WITH_TIMEOUT(
        showing(content, QStringLiteral("Playlist \"Road Trip\": 3 songs added\n1 entry not found")), 30000);
    QQuickItem *home = named(content, QStringLiteral("homeScreen"));
    QQuickItem *count = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((count = named(home, QStringLiteral("playlistCount"))) &&
                                 count->property("text").toString() == QStringLiteral("3 songs"),
                             kStepMs);

    QTRY_VERIFY_WITH_TIMEOUT(settled(window), kStepMs);
    click(named(home, QStringLiteral("playlistCard")));
    QQuickItem *songs = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(
        (songs = named(content, QStringLiteral("playlistSongs"))) && songs->property("count").toInt() == 3, kStepMs);
    QTRY_COMPARE_WITH_TIMEOUT(rowTitles(songs), (QStringList{"Beta", "Gamma", "Alpha"}), kStepMs);
    QVERIFY(named(content, QStringLiteral("moveHandle0")));

    // The keyboard: into the list, down to Gamma, Alt+Up moves it first, and the focus follows.
    QTRY_VERIFY_WITH_TIMEOUT(settled(window), kStepMs);
    songs->forceActiveFocus(Qt::TabFocusReason);
    QTRY_VERIFY_WITH_TIMEOUT(songs->hasActiveFocus(), kStepMs);
    QMetaObject::invokeMethod(songs, "moveTo", Q_ARG(QVariant, 1));
    QTRY_COMPARE_WITH_TIMEOUT(songs->property("currentIndex").toInt(), 1, kStepMs);
    QTest::keyClick(window, Qt::Key_Up, Qt::AltModifier);
    QTRY_COMPARE_WITH_TIMEOUT(rowTitles(songs), (QStringList{"Gamma", "Beta", "Alpha"}), kStepMs);
    QCOMPARE(songs->property("currentIndex").toInt(), 0);
    // A plain arrow moves the focus only.
    QTest::keyClick(window, Qt::Key_Down);
    QTRY_COMPARE_WITH_TIMEOUT(songs->property("currentIndex").toInt(), 1, kStepMs);
    QTest::keyClick(window, Qt::Key_Down, Qt::AltModifier);
    QTRY_COMPARE_WITH_TIMEOUT(rowTitles(songs), (QStringList{"Gamma", "Alpha", "Beta"}), kStepMs);

    // Stored: the playlist's ids in the new order.
    const QList<Playlist> playlists = await(app.root().settings().getPlaylists());
    QCOMPARE(playlists.size(), 1);
    QStringList stored;
    for (const Song &song : await(app.root().settings().resolvePlaylistToSongs(playlists.first().id())))
      stored.append(song.title());
    QCOMPARE(stored, (QStringList{"Gamma", "Alpha", "Beta"}));
  }
};

QTEST_MAIN(PlaylistFilesRoadTest)
#include "playlist_files_road_test.moc"
