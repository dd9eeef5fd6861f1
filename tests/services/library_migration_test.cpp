/*
 * Checks that DownloadService moves songs from old application folders into the music folder and
 * that the stored library follows them. Most tests prepare files and settings in their own
 * LibraryEnv, run migrateLibrary() to its end, then read back both the disk and the settings. Two
 * stored values steer the runs: the migrated flag, which stops a second move, and the list of
 * pending moves, which is applied even when that flag is set. Setup has to be finished before
 * migrateLibrary() is called.
 */
#include "models/json_form.h"
#include "platform/paths.h"
#include "services/download_service.h"
#include "support/library_env.h"
#include "support/test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <algorithm>

using TestSupport::await;
using TestSupport::LibraryEnv;
using TestSupport::readFile;
using TestSupport::writeFile;

namespace {

// Includes hidden entries and folders, so a leftover of any kind breaks an exact comparison.
// Sorting by name fixes the order: "a (2).mp3" comes before "a.mp3" because a space sorts before a
// dot.
QStringList namesIn(const QString &folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// Only id and path vary, since these are what the tests follow through a move.
LocalSong entry(const QString &id, const QString &path) {
  return LocalSong(id, QStringLiteral("t"), QStringLiteral("Cihaz"), QString(), path);
}

// The first entry with the id wins. An unknown id gives an empty string, which cannot equal the
// real path a test expects.
QString pathOf(const QList<LocalSong> &songs, const QString &id) {
  for (const LocalSong &song : songs) {
    if (song.id() == id) return song.path();
  }
  return {};
}

}  // namespace

class LibraryMigrationTest : public QObject {
  Q_OBJECT

 private slots:
  // Every name is tried against a folder holding a.mp3, a (2).mp3 and c.abcdef. Numbering starts
  // at 2, so a.mp3 skips the taken (2) and becomes (3). An existing number is treated as part of
  // the name, which turns "a (2)" into "a (2) (2)".
  void uniqueFileNumbering_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("free name") << "b.mp3" << "b.mp3";
    QTest::newRow("taken twice") << "a.mp3" << "a (3).mp3";
    QTest::newRow("numbered name numbered again") << "a (2).mp3" << "a (2) (2).mp3";
    QTest::newRow("long extension becomes mp3") << "c.abcdef" << "c (2).mp3";
  }

  void uniqueFileNumbering() {
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    for (const char *taken : {"a.mp3", "a (2).mp3", "c.abcdef"}) QVERIFY(writeFile(dir.filePath(QString::fromLatin1(taken))));
    QCOMPARE(DownloadService::uniqueFile(dir.path(), name), Paths::join(dir.path(), expected));
  }

  // The songs folder holds a.mp3; the old folder holds a.mp3 and, below it, another a.mp3.
  // Both arrive numbered directly in the songs folder and their library entries, likes and
  // downloaded-song metadata follow them.
  void numberedAndNestedFilesKeepTheirEntries() {
    LibraryEnv env;
    const QString music = env.musicDir();
    const QString old = Paths::join(env.appDir(), QStringLiteral("songs"));
    QVERIFY(writeFile(music + QStringLiteral("/a.mp3"), "existing"));
    QVERIFY(writeFile(old + QStringLiteral("/a.mp3"), "top"));
    QVERIFY(writeFile(old + QStringLiteral("/sub/a.mp3"), "nested"));
    QVERIFY(writeFile(old + QStringLiteral("/b.mp3"), "plain"));
    QVERIFY(writeFile(old + QStringLiteral("/notes.txt"), "not audio"));
    await(env.settings.addLocalSong(entry(QStringLiteral("local_existing"), music + QStringLiteral("/a.mp3"))));
    await(env.settings.addLocalSong(entry(QStringLiteral("local_top"), old + QStringLiteral("/a.mp3"))));
    await(env.settings.addLocalSong(entry(QStringLiteral("local_nested"), old + QStringLiteral("/sub/a.mp3"))));
    await(env.settings.addLocalSong(entry(QStringLiteral("local_plain"), old + QStringLiteral("/b.mp3"))));
    // Points at the nested file, so the metadata has to follow the same move as local_nested.
    await(env.settings.saveDownloadedSongMeta(QStringLiteral("srv"), QStringLiteral("t"), QStringLiteral("a"), QString(),
                                              old + QStringLiteral("/sub/a.mp3")));
    const QStringList liked{QStringLiteral("local_top"), QStringLiteral("local_nested"), QStringLiteral("local_plain")};
    // Written straight to the store under the default profile's key. The list holds song ids, not
    // paths, so it must come out of the migration unchanged.
    env.store->setStringList(QStringLiteral("favorite_songs_default"), liked);

    DownloadService service(env.settings);
    await(service.migrateLibrary());

    // The exact listing also proves that notes.txt was not brought along and that no temporary
    // file remains.
    QCOMPARE(namesIn(music), (QStringList{QStringLiteral("a (2).mp3"), QStringLiteral("a (3).mp3"),
                                          QStringLiteral("a.mp3"), QStringLiteral("b.mp3")}));
    QCOMPARE(readFile(music + QStringLiteral("/a.mp3")), QByteArray("existing"));
    // Which old file gets (2) and which (3) depends on the order they are visited, so the contents
    // are compared as a set. If one file had overwritten the other, the set would not hold both
    // values.
    const QSet<QByteArray> numbered{readFile(music + QStringLiteral("/a (2).mp3")), readFile(music + QStringLiteral("/a (3).mp3"))};
    QCOMPARE(numbered, (QSet<QByteArray>{"top", "nested"}));

    const QList<LocalSong> songs = await(env.settings.getLocalSongs());
    QCOMPARE(songs.size(), 4);
    // Reading through the stored path ties each entry to its own file, whichever number that file
    // received.
    QCOMPARE(readFile(pathOf(songs, QStringLiteral("local_top"))), QByteArray("top"));
    QCOMPARE(readFile(pathOf(songs, QStringLiteral("local_nested"))), QByteArray("nested"));
    QCOMPARE(pathOf(songs, QStringLiteral("local_plain")), music + QStringLiteral("/b.mp3"));
    QCOMPARE(env.store->getStringList(QStringLiteral("favorite_songs_default")).value(), liked);
    const QMap<QString, QString> meta = await(env.settings.getDownloadedSongMeta());
    // Each metadata value is itself JSON text, so it is parsed before its localPath can be
    // compared.
    const boost::json::value inner = JsonForm::parse(meta.value(QStringLiteral("srv")));
    QCOMPARE(JsonForm::toQString(inner.at("localPath").as_string()), pathOf(songs, QStringLiteral("local_nested")));

    // Only the empty subfolder and the non-audio file are left: the old folder stays.
    QCOMPARE(namesIn(old), (QStringList{QStringLiteral("notes.txt"), QStringLiteral("sub")}));
    // The flag is set although the old folder still exists: files that are not songs do not keep
    // the migration open.
    QVERIFY(await(env.settings.isLibraryMigratedV2()));
  }

  // Uses another old folder name, with non-ASCII letters. The only file in it collides with an
  // existing "a (2).mp3", so it arrives as "a (2) (2).mp3", and the folder left empty is removed.
  void emptiedOldFolderIsDeletedAndNumberedNamesNumberedAgain() {
    LibraryEnv env;
    const QString music = env.musicDir();
    const QString old = Paths::join(env.appDir(), QStringLiteral("şarkılar"));
    QVERIFY(writeFile(music + QStringLiteral("/a (2).mp3"), "existing"));
    QVERIFY(writeFile(old + QStringLiteral("/a (2).mp3"), "old"));
    DownloadService service(env.settings);
    await(service.migrateLibrary());
    QCOMPARE(readFile(music + QStringLiteral("/a (2) (2).mp3")), QByteArray("old"));
    QVERIFY(!QFileInfo::exists(old));
  }

  // The first run sets the migrated flag in the settings; a new service on the same settings must
  // then leave a song that appears later in the old folder where it is.
  void secondStartLeavesOldFoldersAlone() {
    LibraryEnv env;
    const QString old = Paths::join(env.appDir(), QStringLiteral("songs"));
    QVERIFY(writeFile(old + QStringLiteral("/first.mp3")));
    {
      DownloadService service(env.settings);
      await(service.migrateLibrary());
    }
    QVERIFY(QFileInfo::exists(env.musicDir() + QStringLiteral("/first.mp3")));
    QVERIFY(writeFile(old + QStringLiteral("/later.mp3")));
    DownloadService restarted(env.settings);
    await(restarted.migrateLibrary());
    QVERIFY(QFileInfo::exists(old + QStringLiteral("/later.mp3")));
    QVERIFY(!QFileInfo::exists(env.musicDir() + QStringLiteral("/later.mp3")));
  }

  void oldFolderChosenAsMusicFolderIsLeftAlone() {
    LibraryEnv env;
    const QString old = Paths::join(env.appDir(), QStringLiteral("songs"));
    QVERIFY(writeFile(old + QStringLiteral("/sub/a.mp3")));
    // The trailing slash makes the setting differ in spelling from the old folder's path, so a
    // plain string comparison would miss that they are the same folder and sub/a.mp3 could be
    // moved into its own parent.
    env.store->setString(QStringLiteral("music_directory"), old + u'/');
    DownloadService service(env.settings);
    await(service.migrateLibrary());
    QVERIFY(QFileInfo::exists(old + QStringLiteral("/sub/a.mp3")));
    // Having nothing to move still counts as done.
    QVERIFY(await(env.settings.isLibraryMigratedV2()));
  }

  // A profile whose library cannot be decoded keeps its value (with a copy set aside); every
  // other profile's paths follow the moved files.
  void unreadableProfileIsSkippedOthersFollow() {
    LibraryEnv env;
    const QString old = Paths::join(env.appDir(), QStringLiteral("songs"));
    QVERIFY(writeFile(old + QStringLiteral("/a.mp3"), "a"));
    // "[{" is cut-off JSON, so decoding this profile's list fails.
    env.store->setString(QStringLiteral("local_songs_aaa_broken"), QStringLiteral("[{"));
    for (const QString &profile : {QStringLiteral("default"), QStringLiteral("zzz")}) {
      // The active profile decides whose library addLocalSong writes to. The loop leaves zzz
      // active, so the migration has to update default while it is not the active one.
      env.store->setString(QStringLiteral("active_profile"), profile);
      await(env.settings.addLocalSong(entry(QStringLiteral("local_a"), old + QStringLiteral("/a.mp3"))));
      env.store->setStringList(QStringLiteral("favorite_songs_") + profile, {QStringLiteral("local_a")});
    }
    DownloadService service(env.settings);
    await(service.migrateLibrary());
    QVERIFY(await(env.settings.isLibraryMigratedV2()));
    for (const QString &profile : {QStringLiteral("default"), QStringLiteral("zzz")}) {
      // Switches back to each profile in turn, because getLocalSongs reads the active one.
      env.store->setString(QStringLiteral("active_profile"), profile);
      QCOMPARE(pathOf(await(env.settings.getLocalSongs()), QStringLiteral("local_a")), env.musicDir() + QStringLiteral("/a.mp3"));
      QCOMPARE(env.store->getStringList(QStringLiteral("favorite_songs_") + profile).value(), QStringList{QStringLiteral("local_a")});
    }
    // The stored text must be identical to what was there before; an empty list written in its
    // place would lose the user's data.
    QCOMPARE(env.store->getString(QStringLiteral("local_songs_aaa_broken")), QStringLiteral("[{"));
    const auto aside = env.store->setAsideEntries();
    QVERIFY(std::any_of(aside.begin(), aside.end(), [](const auto &e) { return e.key == QStringLiteral("local_songs_aaa_broken"); }));
  }

  // A run that stopped after moving files but before their paths were rewritten: the next
  // start follows the journaled moves, also when the migration itself is done.
  void journaledMovesAreFollowedAtTheNextStart() {
    LibraryEnv env;
    const QString old = Paths::join(env.appDir(), QStringLiteral("songs"));
    const QString moved = env.musicDir() + QStringLiteral("/a (2).mp3");
    // Only the destination exists for a.mp3, as after a completed move, while b.mp3 is still at
    // its source. The two journal entries therefore need opposite outcomes.
    QVERIFY(writeFile(moved, "a"));
    QVERIFY(writeFile(old + QStringLiteral("/b.mp3"), "b"));  // its move never happened
    await(env.settings.addLocalSong(entry(QStringLiteral("local_a"), old + QStringLiteral("/a.mp3"))));
    await(env.settings.addLocalSong(entry(QStringLiteral("local_b"), old + QStringLiteral("/b.mp3"))));
    await(env.settings.setPendingMoves({{old + QStringLiteral("/a.mp3"), moved},
                                        {old + QStringLiteral("/b.mp3"), env.musicDir() + QStringLiteral("/b.mp3")}}));
    // With the flag already set no new files are moved, so any change of path below comes from the
    // journal alone.
    await(env.settings.setLibraryMigratedV2());
    DownloadService service(env.settings);
    await(service.migrateLibrary());
    const QList<LocalSong> songs = await(env.settings.getLocalSongs());
    QCOMPARE(pathOf(songs, QStringLiteral("local_a")), moved);
    // The journal names a destination for b.mp3 that was not reached, so following it blindly
    // would leave the entry pointing at a file that does not exist.
    QCOMPARE(pathOf(songs, QStringLiteral("local_b")), old + QStringLiteral("/b.mp3"));
    // The journal is emptied as a whole, including the move that did not happen.
    QVERIFY(await(env.settings.getPendingMoves()).isEmpty());
  }

  // A folder sync asked for while the migration runs waits for it: the moved file keeps its
  // entry and is not added a second time.
  void syncWaitsForTheMigration() {
    LibraryEnv env;
    const QString old = Paths::join(env.appDir(), QStringLiteral("songs"));
    // Thirty files give the migration enough work for the sync to overlap with it.
    for (int i = 0; i < 30; ++i) QVERIFY(writeFile(old + QStringLiteral("/s%1.mp3").arg(i)));
    for (int i = 0; i < 30; ++i)
      await(env.settings.addLocalSong(entry(QStringLiteral("local_%1").arg(i), old + QStringLiteral("/s%1.mp3").arg(i))));
    DownloadService service(env.settings);
    // A QCoro task starts running when it is called, so the migration is under way before
    // scanFolder() is called. Swapping these two lines would test a different order.
    QCoro::Task<> migration = service.migrateLibrary();
    QCoro::Task<QList<LocalSong>> sync = service.scanFolder();
    await(std::move(migration));
    // Every moved file already has an entry, so the sync has nothing new to report.
    QVERIFY(await(std::move(sync)).isEmpty());
    const QList<LocalSong> songs = await(env.settings.getLocalSongs());
    // Files taken for new songs would raise the count above 30.
    QCOMPARE(songs.size(), 30);
    for (const LocalSong &song : songs) QVERIFY2(song.path().startsWith(env.musicDir()), qPrintable(song.path()));
  }

  // Without any songs folder the migration fails silently and runs again at the next start.
  void unlocatableSongsFolderIsRetriedNextStart() {
    LibraryEnv env;
    QVERIFY(writeFile(env.path(QStringLiteral("plain-file"))));
    // A path below a regular file cannot be created as a folder, so the configured music folder is
    // unusable. The file named songs in the data folder blocks that place in the same way.
    qputenv("VIREL_MUSIC_DIR", env.path(QStringLiteral("plain-file/Music")).toUtf8());
    QVERIFY(writeFile(Paths::join(env.dataDir(), QStringLiteral("songs"))));
    const QString old = Paths::join(env.appDir(), QStringLiteral("songs"));
    QVERIFY(writeFile(old + QStringLiteral("/a.mp3")));
    {
      DownloadService service(env.settings);
      await(service.migrateLibrary());
    }
    // The flag must stay unset after a failed run, otherwise the next start would skip the move
    // and the song would stay in the old folder.
    QVERIFY(!await(env.settings.isLibraryMigratedV2()));
    QVERIFY(QFileInfo::exists(old + QStringLiteral("/a.mp3")));

    qputenv("VIREL_MUSIC_DIR", env.musicDir().toUtf8());
    // Some state lives in the process rather than in the service object, so a new DownloadService
    // alone does not count as a new start. The reset comes after the variable is restored and
    // before the next service is built.
    DownloadService::resetProcessStateForTests();
    DownloadService nextStart(env.settings);
    await(nextStart.migrateLibrary());
    QVERIFY(await(env.settings.isLibraryMigratedV2()));
    QVERIFY(QFileInfo::exists(env.musicDir() + QStringLiteral("/a.mp3")));
  }
};

// Runs the tests under a QCoreApplication, which gives await an event loop without needing a
// display.
QTEST_GUILESS_MAIN(LibraryMigrationTest)

#include "library_migration_test.moc"
