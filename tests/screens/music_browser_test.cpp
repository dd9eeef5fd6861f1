#include "screens/group_page.h"
#include "screens/group_search.h"
#include "screens/music_browser.h"
#include "services/music_groups.h"
#include "support/audio_fixtures.h"
#include "support/screen_env.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

using namespace TestSupport;

namespace {

// A tagged song of `album` by `artist` at `relative` in the songs folder.
void addTagged(ScreenEnv &env, const QString &relative, const QString &title, const QString &album,
               const QString &artist, int track) {
  QVERIFY(AudioFixtures::taggedTone(QDir(env.musicDir()).filePath(relative),
                                    {{"TITLE", title}, {"ARTIST", artist}, {"ALBUM", album},
                                     {"TRACKNUMBER", QString::number(track)}}));
}

QStringList albumTitles(const LibraryGroups &groups) {
  QStringList titles;
  for (const MusicGroups::Album &album : groups.groups().albums) titles.append(album.title);
  return titles;
}

// Waits for the groups' next announcement.
bool regrouped(QSignalSpy &spy) { return spy.count() > 0 || spy.wait(20000); }

}  // namespace

class MusicBrowserTest : public QObject {
  Q_OBJECT

 private slots:
  // The groups follow the library: a song added or removed anywhere shows in them, and an open
  // album page follows as well.
  void groupsFollowTheLibrary() {
    ScreenEnv env;
    await(env.settings.setSongDetailsFromTags(true));
    addTagged(env, QStringLiteral("a/1.mp3"), QStringLiteral("One"), QStringLiteral("First"), QStringLiteral("Ada"), 1);
    env.scan();
    await(env.library.settled());
    LibraryGroups groups(env.library, nullptr);
    QSignalSpy changed(&groups, &LibraryGroups::changed);
    groups.follow();
    QVERIFY(regrouped(changed));
    QCOMPARE(albumTitles(groups), QStringList({"First"}));

    // The library search finds the artist and the album by part of their names, case aside.
    GroupSearchController search;
    search.setGroups(&groups);
    const auto found = [&](const QString &query) {
      search.setQuery(query);
      QStringList names;
      for (const QVariant &artist : search.artists()) names.append(QStringLiteral("artist ") + artist.toMap().value(QStringLiteral("name")).toString());
      for (const QVariant &album : search.albums()) names.append(QStringLiteral("album ") + album.toMap().value(QStringLiteral("title")).toString());
      return names;
    };
    QCOMPARE(found(QStringLiteral("FIR")), QStringList({"album First"}));
    QCOMPARE(found(QStringLiteral(" ad ")), QStringList({"artist Ada"}));
    QCOMPARE(found(QStringLiteral("  ")), QStringList());

    ScreenUnderTest<GroupPageController> page(env);
    page->setGroups(&groups);
    page->setName(QStringLiteral("First"));
    page->setArtist(QStringLiteral("Ada"));
    page->start();
    QVERIFY(page->found());
    QCOMPARE(page->songCount(), 1);

    changed.clear();
    addTagged(env, QStringLiteral("a/2.mp3"), QStringLiteral("Two"), QStringLiteral("First"), QStringLiteral("Ada"), 2);
    addTagged(env, QStringLiteral("b/1.mp3"), QStringLiteral("Solo"), QStringLiteral("Second"), QStringLiteral("Bo"), 1);
    env.scan();
    await(env.library.settled());
    QTRY_COMPARE_WITH_TIMEOUT(albumTitles(groups), QStringList({"First", "Second"}), 20000);
    QTRY_COMPARE(page->songCount(), 2);

    // Removed elsewhere: the page of an album that is gone shows nothing.
    QVERIFY(QFile::remove(QDir(env.musicDir()).filePath(QStringLiteral("a/1.mp3"))));
    QVERIFY(QFile::remove(QDir(env.musicDir()).filePath(QStringLiteral("a/2.mp3"))));
    env.scan();
    await(env.library.settled());
    QTRY_COMPARE_WITH_TIMEOUT(albumTitles(groups), QStringList({"Second"}), 20000);
    QVERIFY(!page->found());
    QCOMPARE(page->songCount(), 0);
  }

  // The view chosen is kept per profile; Songs is the default and what an unknown value reads as.
  void viewKeptPerProfile() {
    ScreenEnv env;
    env.addFile(QStringLiteral("a.mp3"));
    env.scan();
    {
      ScreenUnderTest<MusicBrowserController> browser(env);
      browser->start();
      QTRY_VERIFY(!browser->busy());
      QCOMPARE(browser->view(), QStringLiteral("songs"));
      browser->chooseView(QStringLiteral("folders"));
      browser->chooseView(QStringLiteral("shelves"));  // not a view: ignored
      QCOMPARE(browser->view(), QStringLiteral("folders"));
      QTRY_COMPARE(browser->rows()->count(), 1);  // the one song, right in the songs folder
    }
    ScreenUnderTest<MusicBrowserController> again(env);
    again->start();
    QTRY_COMPARE(again->view(), QStringLiteral("folders"));
    env.switchProfile(QStringLiteral("Other"));
    QCOMPARE(await(env.settings.getMusicView()), QStringLiteral("songs"));
    env.store->setString(QStringLiteral("music_view_") + env.profiles.active()->id(), QStringLiteral("shelves"));
    QCOMPARE(await(env.settings.getMusicView()), QStringLiteral("songs"));
  }

  // The folder tree: folders first, then the songs right in the folder, by name; a folder's
  // play takes the songs below it too, in the tree's order.
  void folderTree() {
    const QList<LocalSong> songs{
        LocalSong(QStringLiteral("1"), QStringLiteral("z"), {}, {}, QStringLiteral("/m/z.mp3")),
        LocalSong(QStringLiteral("2"), QStringLiteral("b"), {}, {}, QStringLiteral("/m/Rock/b.mp3")),
        LocalSong(QStringLiteral("3"), QStringLiteral("a"), {}, {}, QStringLiteral("/m/Rock/Live/a.mp3")),
        LocalSong(QStringLiteral("4"), QStringLiteral("a"), {}, {}, QStringLiteral("/m/a.mp3")),
        LocalSong(QStringLiteral("5"), QStringLiteral("c"), {}, {}, QStringLiteral("/m/jazz/c.mp3")),
        LocalSong(QStringLiteral("6"), QStringLiteral("x"), {}, {}, QStringLiteral("/elsewhere/x.mp3")),
    };
    const MusicFolders::Listing top = MusicFolders::list(songs, QStringLiteral("/m"), QString(), true);
    QStringList folders;
    for (const MusicFolders::Folder &folder : top.folders) folders.append(QStringLiteral("%1:%2").arg(folder.path).arg(folder.songCount));
    QCOMPARE(folders, QStringList({"jazz:1", "Rock:2"}));  // names compare as the sort does: case aside
    QCOMPARE(top.songs, QList<int>({3, 0}));
    QCOMPARE(MusicFolders::list(songs, QStringLiteral("/m/"), QStringLiteral("Rock"), true).songs, QList<int>({1}));
    QCOMPARE(MusicFolders::songsUnder(songs, QStringLiteral("/m"), QStringLiteral("Rock"), true), QList<int>({2, 1}));
    QCOMPARE(MusicFolders::songsUnder(songs, QStringLiteral("/m"), QString(), true), QList<int>({4, 2, 1, 3, 0}));
  }
};

QTEST_MAIN(MusicBrowserTest)
#include "music_browser_test.moc"
