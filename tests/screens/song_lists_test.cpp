#include "screens/downloads_screen.h"
#include "screens/home_screen.h"
#include "screens/settings_screen.h"
#include "support/screen_env.h"

#include <QDir>
#include <QFile>
#include <QTest>

using TestSupport::await;
using TestSupport::ScreenEnv;
using TestSupport::ScreenUnderTest;

namespace {

QStringList titlesOf(const SongRowsModel &rows) {
  QStringList titles;
  for (int row = 0; row < rows.count(); ++row) titles.append(rows.songAt(row).value<LocalSong>().title());
  return titles;
}

// Stores entries for files of these names in this order (the date-added order).
void addInOrder(ScreenEnv &env, const QStringList &names) {
  int n = 0;
  for (const QString &name : names) {
    const QString path = env.addFile(name + QStringLiteral(".mp3"));
    await(env.settings.addLocalSong(LocalSong(QStringLiteral("local_%1").arg(n++), name, QStringLiteral("Cihaz"), QString(), path)));
  }
}

QStringList titlesOf(const QList<LocalSong> &songs) {
  QStringList titles;
  for (const LocalSong &song : songs) titles.append(song.title());
  return titles;
}

SongRowsModel &rowsOf(HomeScreenController &home) { return *home.localSongsModel(); }
// The songs a screen plays from, in the order it shows.
QList<LocalSong> songsOf(const HomeScreenController &home) { return home.localSongs(); }
QList<LocalSong> songsOf(const DownloadsScreenController &downloads) { return downloads.songs(); }
SongRowsModel &rowsOf(DownloadsScreenController &downloads) { return *downloads.songsModel(); }
QCoro::Task<> loadOf(HomeScreenController &home) { return home.load(); }
QCoro::Task<> loadOf(DownloadsScreenController &downloads) { return downloads.reload(); }

template <typename Controller>
void checkOrderRemembered() {
  ScreenEnv env;
  addInOrder(env, {QStringLiteral("Beta"), QStringLiteral("Gamma"), QStringLiteral("Alpha")});
  {
    ScreenUnderTest<Controller> screen(env);
    await(loadOf(*screen.controller));
    QCOMPARE(screen->sortOrder(), QStringLiteral("added"));
    QCOMPARE(titlesOf(rowsOf(*screen.controller)), QStringList({"Beta", "Gamma", "Alpha"}));
    screen->chooseSortOrder(QStringLiteral("title"));
    QTRY_COMPARE(titlesOf(rowsOf(*screen.controller)), QStringList({"Alpha", "Beta", "Gamma"}));
    QCOMPARE(titlesOf(songsOf(*screen.controller)), QStringList({"Alpha", "Beta", "Gamma"}));
  }
  // The next screen of this profile shows the same order; another profile its own.
  ScreenUnderTest<Controller> again(env);
  await(loadOf(*again.controller));
  QCOMPARE(again->sortOrder(), QStringLiteral("title"));
  QCOMPARE(titlesOf(rowsOf(*again.controller)), QStringList({"Alpha", "Beta", "Gamma"}));
  env.switchProfile(QStringLiteral("Other"));
  addInOrder(env, {QStringLiteral("Zulu"), QStringLiteral("Alpha")});
  await(loadOf(*again.controller));
  QCOMPARE(again->sortOrder(), QStringLiteral("added"));
  // (Home's sync adds the folder's other files after these two.)
  QCOMPARE(titlesOf(rowsOf(*again.controller)).mid(0, 2), QStringList({"Zulu", "Alpha"}));
}

}  // namespace

class SongListsTest : public QObject {
  Q_OBJECT

 private slots:
  // The chosen order is kept per profile and the stored order stays the default.
  void homeRemembersItsOrder() { checkOrderRemembered<HomeScreenController>(); }
  void downloadsRemembersItsOrder() { checkOrderRemembered<DownloadsScreenController>(); }

  // Rows shown through positions in a list: each row is the song at its position, marks and
  // removals go by the row's song, and removing the last row leaves none (not the whole list).
  void rowsThroughPositions() {
    QList<LocalSong> songs;
    for (const char *id : {"a", "b", "c", "d"})
      songs.append(LocalSong(QString::fromLatin1(id), QString::fromLatin1(id).toUpper(), {}, {}, {}));
    SongRowsModel rows;
    rows.setLocalSongs(songs, {2, 0, 3, 1});
    QCOMPARE(rows.ids(), QStringList({"c", "a", "d", "b"}));
    QCOMPARE(titlesOf(rows), QStringList({"C", "A", "D", "B"}));
    QCOMPARE(titlesOf(rows.shownLocalSongs()), QStringList({"C", "A", "D", "B"}));
    rows.setMarked({QStringLiteral("d")});
    QVERIFY(rows.data(rows.index(2), SongRowsModel::MarkedRole).toBool());
    QVERIFY(!rows.data(rows.index(3), SongRowsModel::MarkedRole).toBool());
    for (const char *id : {"a", "d", "b"}) rows.removeRowsOf(QString::fromLatin1(id));
    QCOMPARE(rows.ids(), QStringList{"c"});
    rows.removeRowsOf(QStringLiteral("c"));
    QCOMPARE(rows.count(), 0);
    QVERIFY(rows.shownLocalSongs().isEmpty());
    rows.setLocalSongs(songs);  // no positions: as stored
    QCOMPARE(rows.ids(), QStringList({"a", "b", "c", "d"}));
  }

  // Another songs folder: its songs are listed; "Use default" brings the first folder's songs
  // back with their likes; no file of either folder moved.
  void choosingTheSongsFolder() {
    ScreenEnv env;
    const QString homeSong = env.addFile(QStringLiteral("At Home.mp3"));
    ScreenUnderTest<HomeScreenController> home(env);
    await(home->load());
    QCOMPARE(titlesOf(*home->localSongsModel()), QStringList{"At Home"});
    const QString likedId = home->localSongs().first().id();
    await(home->setFavorite(likedId));

    const QString other = env.path(QStringLiteral("nas/music"));
    QVERIFY(QDir().mkpath(other + QStringLiteral("/Album")));
    TestSupport::writeFile(other + QStringLiteral("/Album/Elsewhere.flac"), QByteArray("fLaC"));
    env.picker.folderAnswer = other;
    ScreenUnderTest<SettingsScreenController> settings(env);
    await(settings->load());
    QVERIFY(settings->canChooseMusicFolder());
    QVERIFY(!settings->musicFolderChosen());
    await(settings->chooseMusicFolder());
    QVERIFY(settings->musicFolderChosen());
    QCOMPARE(settings->songsFolderText(), other);
    QCOMPARE(settings.messages.value(0), QStringLiteral("Music folder set: \"%1\"").arg(other));

    await(home->load());
    QCOMPARE(titlesOf(*home->localSongsModel()), QStringList{"Elsewhere"});

    await(settings->useDefaultMusicFolder());
    QVERIFY(!settings->musicFolderChosen());
    await(home->load());
    QCOMPARE(titlesOf(*home->localSongsModel()), QStringList{"At Home"});
    QCOMPARE(home->localSongs().first().id(), likedId);
    QVERIFY(home->likedIds().contains(likedId));
    QVERIFY(QFile::exists(homeSong));
    QVERIFY(QFile::exists(other + QStringLiteral("/Album/Elsewhere.flac")));
  }

  // Cancelling the dialog changes nothing; without a folder dialog the choice is not offered.
  void cancelledOrNoDialog() {
    ScreenEnv env;
    ScreenUnderTest<SettingsScreenController> settings(env);
    await(settings->load());
    env.picker.folderAnswer.clear();
    await(settings->chooseMusicFolder());
    QVERIFY(!settings->musicFolderChosen());
    QVERIFY(!env.store->contains(QStringLiteral("music_directory")));
    env.picker.noFolderDialog = true;
    QVERIFY(!settings->canChooseMusicFolder());
  }
};

QTEST_MAIN(SongListsTest)
#include "song_lists_test.moc"
