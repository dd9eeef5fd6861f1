// The road a user walks, through the program's own window: the real root over a private store
// and a temporary songs folder of real encoded files, libmpv with the null output, and every
// step taken by clicking and typing in the window as a person would.

#include "support/audio_fixtures.h"
#include "support/library_env.h"
#include "support/window_steps.h"

#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(VirelPlugin)

using TestSupport::await;

using namespace WindowSteps;

class ScreensRoadTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { qputenv("VIREL_AUDIO_OUTPUT", "null"); }

  // Adding songs to a playlist from their rows' menus, one after another: each time the sheet
  // rises into view and the song goes in.
  void addToPlaylistFromRowMenusAgainAndAgain() {
    TestSupport::LibraryEnv env;
    QDir().mkpath(env.musicDir());
    for (const QString name : {"First", "Second", "Third"}) {
      const QString made = AudioFixtures::tone(QStringLiteral("mp3"), 1.0, name);
      QVERIFY2(!made.isEmpty(), "the encoder could not make a fixture");
      QVERIFY(QFile::copy(made, QDir(env.musicDir()).filePath(name + QStringLiteral(".mp3"))));
    }
    ProgramWindow program(env.store.get());
    QVERIFY(program.open());
    const Playlist road = await(program.root().settings().createPlaylist(QStringLiteral("Road")));
    QQuickWindow *window = program.window();
    QQuickItem *content = program.content();
    QQuickItem *list = downloadsList(program, 3);
    QVERIFY(list);
    for (int row = 0; row < 3; ++row) {
      QTRY_VERIFY_WITH_TIMEOUT(settled(window), kStepMs);
      QVERIFY(chooseFromRowMenu(list, row, QStringLiteral("Add to playlist")));
      QTRY_VERIFY_WITH_TIMEOUT(opened(window, QStringLiteral("addToPlaylistSheet")), kStepMs);
      QQuickItem *choice = nullptr;
      QTRY_VERIFY_WITH_TIMEOUT((choice = showing(named(content, QStringLiteral("playlistList")), QStringLiteral("Road"))),
                               kStepMs);
      // In view: inside the window, not below its edge.
      const QPointF at = choice->mapToScene(QPointF(choice->width() / 2, choice->height() / 2));
      QVERIFY2(at.y() > 0 && at.y() < window->height(), qPrintable(QStringLiteral("time %1: the row is at %2 of %3")
                                                                      .arg(row + 1)
                                                                      .arg(at.y())
                                                                      .arg(window->height())));
      click(choice);
      QTRY_VERIFY_WITH_TIMEOUT(!named(content, QStringLiteral("playlistList")), kStepMs);
      QTRY_COMPARE_WITH_TIMEOUT(await(program.root().settings().getPlaylist(road.id()))->songIds().size(), row + 1, kStepMs);
    }
    QTRY_VERIFY_WITH_TIMEOUT(tabsLoaded(window), kStepMs);
  }

  void playLikeCollectAndDelete() {
    TestSupport::LibraryEnv env;
    QDir().mkpath(env.musicDir());
    QStringList files;
    for (const QString name : {"First", "Second", "Third"}) {
      const QString made = AudioFixtures::tone(QStringLiteral("mp3"), 3.0, name);
      QVERIFY2(!made.isEmpty(), "the encoder could not make a fixture");
      const QString path = QDir(env.musicDir()).filePath(name + QStringLiteral(".mp3"));
      QVERIFY(QFile::copy(made, path));
      files.append(path);
    }

    // The program as it starts, over the private store.
    ProgramWindow program(env.store.get());
    QVERIFY(program.open());
    QQuickWindow *window = program.window();
    QQuickItem *content = program.content();
    AppRoot &root = program.root();

    // The Downloads tab has scanned the folder: three rows and "3 songs added".
    QVERIFY(openTab(window, 2));
    QTRY_COMPARE_WITH_TIMEOUT(root.selectedTab(), 2, kStepMs);
    QQuickItem *downloads = named(content, QStringLiteral("downloadsScreen"));
    QVERIFY(downloads);
    QQuickItem *list = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((list = named(downloads, QStringLiteral("downloadsList"))) &&
                                 list->property("count").toInt() == 3,
                             30000);
    QTRY_VERIFY_WITH_TIMEOUT(showing(downloads, QStringLiteral("3 songs added")), kStepMs);

    // Tapping the second row plays it; the mini player shows its title.
    QTRY_VERIFY_WITH_TIMEOUT(rowOf(list, 1), kStepMs);
    click(rowOf(list, 1), 90);
    QQuickItem *miniTitle = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((miniTitle = named(content, QStringLiteral("miniTitle"))) &&
                                 miniTitle->property("text").toString() == QStringLiteral("Second"),
                             kPlayMs);
    QTRY_VERIFY_WITH_TIMEOUT(root.player()->isPlaying(), kPlayMs);

    // Next moves to the third.
    click(named(content, QStringLiteral("nextButton")));
    QTRY_COMPARE_WITH_TIMEOUT(miniTitle->property("text").toString(), QStringLiteral("Third"), kPlayMs);
    const QString thirdId = root.player()->current()->id();

    // Liking it puts it under Favorites on Home after a reload.
    QQuickItem *like = named(rowOf(list, 2), QStringLiteral("fav_") + thirdId);
    click(like);
    QTRY_COMPARE_WITH_TIMEOUT(like->property("icon").toString(), QStringLiteral("favorite"), kStepMs);
    QVERIFY(openTab(window, 0));
    QQuickItem *home = named(content, QStringLiteral("homeScreen"));
    QVERIFY(home);
    QQuickItem *refresh = named(home, QStringLiteral("refreshButton"));
    QTRY_VERIFY_WITH_TIMEOUT(refresh->isEnabled(), kStepMs);
    click(refresh);
    QTRY_VERIFY_WITH_TIMEOUT(named(named(home, QStringLiteral("favoritesSection")), QStringLiteral("fav_") + thirdId),
                             kStepMs);

    // Adding it to a new playlist from its row's menu on Downloads.
    QVERIFY(openTab(window, 2));
    QTRY_VERIFY_WITH_TIMEOUT(downloads->isVisible(), kStepMs);
    QVERIFY(chooseFromRowMenu(list, 2, QStringLiteral("Add to playlist")));
    QTRY_VERIFY_WITH_TIMEOUT(named(content, QStringLiteral("newPlaylistRow")), kStepMs);
    QTRY_VERIFY_WITH_TIMEOUT(opened(window, QStringLiteral("addToPlaylistSheet")), kStepMs);
    click(named(content, QStringLiteral("newPlaylistRow")));
    QQuickItem *field = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((field = named(content, QStringLiteral("nameField"))) && field->hasActiveFocus(), kStepMs);
    for (const char letter : {'R', 'o', 'a', 'd'}) QTest::keyClick(window, letter);
    QTest::keyClick(window, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(showing(content, QStringLiteral("Added to \"Road\"")), kStepMs);
    QTRY_COMPARE_WITH_TIMEOUT(await(root.settings().getPlaylists()).size(), 1, kStepMs);
    const Playlist playlist = await(root.settings().getPlaylists()).first();
    QCOMPARE(playlist.songIds(), QStringList{thirdId});

    // Home shows the playlist's card with "1 song"; opening it lists the song.
    QVERIFY(openTab(window, 0));
    QTRY_VERIFY_WITH_TIMEOUT(refresh->isEnabled(), kStepMs);
    click(refresh);
    QQuickItem *count = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((count = named(home, QStringLiteral("playlistCount"))) &&
                                 count->property("text").toString() == QStringLiteral("1 song"),
                             kStepMs);

    click(named(home, QStringLiteral("playlistCard")));
    QQuickItem *songs = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(
        (songs = named(content, QStringLiteral("playlistSongs"))) && songs->property("count").toInt() == 1, kStepMs);
    QTRY_VERIFY_WITH_TIMEOUT(rowOf(songs, 0) && showing(rowOf(songs, 0), QStringLiteral("Third")), kStepMs);
    QTRY_VERIFY_WITH_TIMEOUT(settled(window), kStepMs);
    click(named(content, QStringLiteral("backButton")));
    QTRY_VERIFY_WITH_TIMEOUT(!named(content, QStringLiteral("playlistSongs")), kStepMs);

    // Deleting the song on Downloads removes its file, its entry and its playlist entry.
    QVERIFY(openTab(window, 2));
    QTRY_VERIFY_WITH_TIMEOUT(downloads->isVisible(), kStepMs);
    QVERIFY(chooseFromRowMenu(list, 2, QStringLiteral("Delete")));
    QQuickItem *confirm = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((confirm = named(content, QStringLiteral("confirmButton"))), kStepMs);
    QTRY_VERIFY_WITH_TIMEOUT(opened(window, QStringLiteral("deleteSongDialog")), kStepMs);
    click(confirm);
    QTRY_COMPARE_WITH_TIMEOUT(list->property("count").toInt(), 2, 20000);
    QVERIFY(!QFile::exists(files.at(2)));
    const QList<LocalSong> left = await(root.settings().getLocalSongs());
    QCOMPARE(left.size(), 2);
    for (const LocalSong &song : left) QVERIFY(song.id() != thirdId);
    QVERIFY(await(root.settings().getPlaylist(playlist.id()))->songIds().isEmpty());
  }
};

QTEST_MAIN(ScreensRoadTest)
#include "screens_road_test.moc"
