// The road of a user who browses a tagged library through the program's own window: Home shown
// by albums, a two-disc album played in disc and track order, its artist shuffled, the album
// found again from the full-screen player, and a folder played from the folder tree.

#include "services/player_service.h"
#include "support/audio_fixtures.h"
#include "support/library_env.h"
#include "support/test_support.h"
#include "support/window_steps.h"

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(VirelPlugin)

using namespace WindowSteps;

namespace {

// A song of the album "Two Sides" by Ayşe Işık at `file` (names out of track order on purpose).
bool albumSong(const TestSupport::LibraryEnv &env, const QString &file, const QString &title, int disc, int track) {
  return AudioFixtures::taggedTone(QDir(env.musicDir()).filePath(QStringLiteral("Ayse/Two Sides/") + file),
                                   {{"TITLE", title},
                                    {"ARTIST", QStringLiteral("Ayşe Işık")},
                                    {"ALBUMARTIST", QStringLiteral("Ayşe Işık")},
                                    {"ALBUM", QStringLiteral("Two Sides")},
                                    {"DISCNUMBER", QString::number(disc)},
                                    {"TRACKNUMBER", QString::number(track)},
                                    {"DATE", QStringLiteral("2020")}});
}

QStringList titlesOf(const QList<Song> &songs) {
  QStringList titles;
  for (const Song &song : songs) titles.append(song.title());
  return titles;
}

struct Program : ProgramWindow {
  using ProgramWindow::ProgramWindow;
  QStringList upNext() { return root().player() ? titlesOf(root().player()->upNext()) : QStringList(); }
  QQuickItem *page() const {
    QQuickItem *pages = item(QStringLiteral("pages"));
    return pages ? pages->property("currentItem").value<QQuickItem *>() : nullptr;
  }
  // The album, artist or genre page on top, once it shows `name` and has slid in.
  bool groupPageShows(const QString &name) {
    return QTest::qWaitFor([&] {
      QQuickItem *top = page();
      return top && top->objectName() == QLatin1String("groupPage") && top->property("name").toString() == name &&
             settled(window());
    }, kStepMs);
  }
  // Chooses how Home shows the music.
  bool chooseView(const QString &view) {
    QQuickItem *button = nullptr;
    if (!QTest::qWaitFor([&] { return (button = named(content(), QStringLiteral("viewButton"))); }, kStepMs)) return false;
    click(button);
    if (!QTest::qWaitFor([&] { return opened(window(), QStringLiteral("viewMenu")); }, kStepMs)) return false;
    click(named(content(), QStringLiteral("view_") + view));
    return QTest::qWaitFor([&] { return settled(window()); }, kStepMs);
  }
  bool clickNamed(const QString &name, QQuickItem *within = nullptr) {
    QQuickItem *target = nullptr;
    if (!QTest::qWaitFor([&] { return (target = named(within ? within : content(), name)); }, kStepMs)) return false;
    click(target);
    return true;
  }
};

const QStringList kAlbumOrder{"Dawn", "Noon", "Dusk", "Night"};

}  // namespace

class BrowseRoadTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { qputenv("VIREL_AUDIO_OUTPUT", "null"); }

  void albumsArtistsAndFolders() {
    TestSupport::LibraryEnv env;
    QVERIFY(albumSong(env, QStringLiteral("b.mp3"), QStringLiteral("Dusk"), 2, 1));
    QVERIFY(albumSong(env, QStringLiteral("a.mp3"), QStringLiteral("Noon"), 1, 2));
    QVERIFY(albumSong(env, QStringLiteral("d.mp3"), QStringLiteral("Night"), 2, 2));
    QVERIFY(albumSong(env, QStringLiteral("c.mp3"), QStringLiteral("Dawn"), 1, 1));
    // A folder of loose songs, tagged with titles only.
    for (const char *title : {"Zeta", "Alpha"})
      QVERIFY(AudioFixtures::taggedTone(QDir(env.musicDir()).filePath(QStringLiteral("Loose/%1.mp3").arg(QLatin1String(title))),
                                        {{"TITLE", QString::fromLatin1(title)}}));
    TestSupport::await(env.settings.setSongDetailsFromTags(true));

    Program program(env.store.get());
    QVERIFY(program.open());
    QTRY_VERIFY_WITH_TIMEOUT(tabsLoaded(program.window()), kStepMs);
    QTRY_VERIFY_WITH_TIMEOUT(showing(program.content(), QStringLiteral("Dawn")), kStepMs);

    // Home by albums: the album's tile opens its page, with a header per disc.
    QVERIFY(program.chooseView(QStringLiteral("albums")));
    QQuickItem *tile = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((tile = showing(program.content(), QStringLiteral("Two Sides"))), kStepMs);
    click(tile);
    QVERIFY(program.groupPageShows(QStringLiteral("Two Sides")));
    QTRY_VERIFY_WITH_TIMEOUT(showing(program.page(), QStringLiteral("Disc 2")), kStepMs);

    // Play: disc 1, then disc 2, each in track order.
    QVERIFY(program.clickNamed(QStringLiteral("playGroupButton"), program.page()));
    QTRY_COMPARE_WITH_TIMEOUT(program.upNext(), kAlbumOrder, kPlayMs);

    // Its artist, shuffled: all of their songs, shuffle on.
    QVERIFY(program.clickNamed(QStringLiteral("albumArtistButton"), program.page()));
    QVERIFY(program.groupPageShows(QStringLiteral("Ayşe Işık")));
    QVERIFY(program.clickNamed(QStringLiteral("shuffleGroupButton"), program.page()));
    QTRY_VERIFY_WITH_TIMEOUT(program.root().player()->shuffle(), kPlayMs);
    const auto asSet = [](const QStringList &titles) { return QSet<QString>(titles.begin(), titles.end()); };
    QTRY_COMPARE_WITH_TIMEOUT(asSet(program.upNext()), asSet(kAlbumOrder), kPlayMs);

    // The artist's back button closes their page: the album's page is on top again.
    QVERIFY(program.clickNamed(QStringLiteral("backButton"), program.page()));
    QVERIFY(program.groupPageShows(QStringLiteral("Two Sides")));

    // From the full-screen player, the playing song's title leads to its album.
    program.root().requestHomePage();
    QTRY_VERIFY_WITH_TIMEOUT(settled(program.window()), kStepMs);
    QVERIFY(program.clickNamed(QStringLiteral("miniPlayer")));
    QTRY_VERIFY_WITH_TIMEOUT(program.page() && program.page()->objectName() == QLatin1String("playerScreen") &&
                             settled(program.window()), kStepMs);
    QVERIFY(program.clickNamed(QStringLiteral("playerTitle"), program.page()));
    QVERIFY(program.groupPageShows(QStringLiteral("Two Sides")));

    // The folder tree: the loose songs' folder played, its songs in name order.
    TestSupport::await(program.root().player()->setShuffle(false));
    program.root().requestHomePage();
    QTRY_VERIFY_WITH_TIMEOUT(settled(program.window()), kStepMs);
    QVERIFY(program.chooseView(QStringLiteral("folders")));
    QQuickItem *loose = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((loose = findVisible(program.content(), [](QQuickItem *row) {
                                return row->objectName() == QLatin1String("folderRow") &&
                                       row->property("name").toString() == QLatin1String("Loose");
                              })), kStepMs);
    QVERIFY(program.clickNamed(QStringLiteral("playFolderButton"), loose));
    QTRY_COMPARE_WITH_TIMEOUT(program.upNext(), QStringList({"Alpha", "Zeta"}), kPlayMs);
    QTRY_VERIFY_WITH_TIMEOUT(tabsLoaded(program.window()), kStepMs);
  }
};

QTEST_MAIN(BrowseRoadTest)
#include "browse_road_test.moc"
