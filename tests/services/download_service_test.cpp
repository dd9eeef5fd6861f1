/*
 * Runs the download service against real folders and a real preference store and checks what it
 * leaves on disk and in the stored library. A test usually lays out files in its own LibraryEnv,
 * sets the stored music folder or VIREL_MUSIC_DIR, runs a scan, import or deletion to its end with
 * await, and then compares the returned songs with the store's raw text. Naming rules are covered
 * by a data table, and the file picker is replaced by a fake with a fixed answer. Some state
 * outlives a single test: environment variables, the songs folder status and the crash log belong
 * to the whole process, so tests that depend on them set them, restore them or measure from a
 * starting point. Rows that need permission bits rely on main having found out, before the tests
 * run, whether those bits take effect.
 */
#include "foundation/crash_log.h"
#include "models/json_form.h"
#include "platform/file_picker.h"
#include "platform/paths.h"
#include "services/download_service.h"
#include "foundation/errors.h"
#include "support/library_env.h"
#include "support/root_permissions.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <sys/stat.h>

using TestSupport::await;
using TestSupport::LibraryEnv;
using TestSupport::writeFile;

namespace {

// Answers a fixed choice and remembers how it was asked.
class FakeFilePicker : public FilePicker {
 public:
  // Left empty, this stands for a dialog the user cancelled.
  QList<QUrl> answer;
  // Stays without a value until openFiles runs, so a test can tell a picker that was never opened
  // from one opened with an unexpected request.
  std::optional<Request> asked;

  // Finishes without suspending: the request is recorded first and the answer is handed back at
  // once, so an import waiting on it needs no dialog and no event from outside.
  QCoro::Task<QList<QUrl>> openFiles(Request request) override {
    asked = request;
    co_return answer;
  }
};

// Hidden entries are included so that a left-over side file with a leading dot cannot go
// unnoticed. Sorting by name makes the result comparable with a literal list, whatever order the
// file system reports.
QStringList namesIn(const QString &folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

// Walk order depends on the file system, so tests compare paths as a set. A set also swallows
// duplicates: where a song listed twice would matter, the test has to check the size of the list
// as well.
QSet<QString> pathsOf(const QList<LocalSong> &songs) {
  QSet<QString> paths;
  for (const LocalSong &song : songs) paths.insert(song.path());
  return paths;
}

// Reads the library's JSON directly from the store instead of asking the settings, so a test sees
// what was really written, including entries the settings might not list. A profile without a
// stored value gives an empty list, the same as a stored empty array.
QList<LocalSong> storedSongs(PreferenceStore &store, const QString &profile = QStringLiteral("default")) {
  QList<LocalSong> songs;
  const auto text = store.getString(QStringLiteral("local_songs_") + profile);
  if (!text) return songs;
  const boost::json::value parsed = JsonForm::parse(*text);
  for (const auto &element : parsed.as_array()) songs.append(LocalSong::fromJson(element.as_object()));
  return songs;
}

// A stored entry for a file that does not exist: the clean-up at the end of a sync drops it.
LocalSong staleEntry(const LibraryEnv &env) {
  // The path lies outside every songs folder used with it. That matters because a sync keeps
  // entries inside a songs folder it cannot use; an entry elsewhere gets no such protection and
  // shows whether the clean-up ran.
  return LocalSong(QStringLiteral("local_stale"), QStringLiteral("gone"), QStringLiteral("Cihaz"), QString(),
                   env.path(QStringLiteral("nowhere/gone.mp3")));
}

}  // namespace

// Each private slot is a test that Qt Test finds by name, and a slot ending in _data supplies the
// rows for the slot it is named after. Tests build their own LibraryEnv and service, so the order
// of the slots carries no library content from one to the next.
class DownloadServiceTest : public QObject {
  Q_OBJECT

 public:
  // Set by main before the tests start. While it is false, taking a folder's permissions away
  // would not make it unreadable, so the tests that depend on that skip themselves instead of
  // failing.
  bool permissionBitsApply = false;

 private slots:
  // ---- naming rules ----

  void namingRules_data() {
    // One table serves several static functions: the first column names the function, the second
    // is its argument, and the third is the expected result as text. The audio rule yields a bool,
    // which is spelled "true" or "false" to fit.
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    // The input and expected columns are QString, so a row can pass a QStringLiteral with
    // non-ASCII letters; the row name and rule stay plain Latin-1.
    const auto row = [](const char *name, const char *rule, const QString &input, const QString &expected) {
      QTest::newRow(name) << QString::fromLatin1(rule) << input << expected;
    };
    row("audio: plain", "audio", "a.mp3", "true");
    row("audio: upper case", "audio", "Track.FLAC", "true");
    row("audio: every extension", "audio", "x.m4b", "true");
    row("audio: aiff", "audio", "x.aiff", "true");
    row("audio: cover.jpg", "audio", "cover.jpg", "false");
    row("audio: no dot", "audio", "README", "false");
    // A dot at the very start does not begin an extension. The same name therefore is no audio
    // file here, falls back to mp3 in the ext rows, and is returned whole by the stem rule.
    row("audio: leading dot only", "audio", ".mp3", "false");
    // The text after the last dot decides, here Xy12Ab, so a half-written file next to its target
    // is not taken for a song although mp3 appears in its name.
    row("audio: download side file", "audio", "abc.mp3.Xy12Ab", "false");
    row("audio: import side file", "audio", "abc.mp3.part", "false");
    row("audio: longer extension", "audio", "a.flac2", "false");
    row("ext: kept case", "ext", "Track.FLAC", "FLAC");
    row("ext: five characters", "ext", "a.abcde", "abcde");
    // An extension counts up to five characters: abcde is returned as it is, while abcdef has six
    // and gives way to the default mp3.
    row("ext: six characters", "ext", "a.abcdef", "mp3");
    row("ext: no dot", "ext", "a", "mp3");
    row("ext: leading dot", "ext", ".mp3", "mp3");
    row("stem: last dot", "stem", "a.b.mp3", "a.b");
    row("stem: no dot", "stem", "README", "README");
    row("stem: leading dot", "stem", ".mp3", ".mp3");
    // Backslashes become slashes, letters become lower case and both trailing slashes go. The
    // result is a key for comparing paths and not a path to open, since on a case-sensitive file
    // system the lower-case name may be another file.
    row("norm: slashes, case, trailing", "norm", "C:\\Music\\Sub/A.MP3//", "c:/music/sub/a.mp3");
    row("norm: no trimming", "norm", " a.mp3 ", " a.mp3 ");
    // Replacement is one for one: the two dots and the slash give three underscores, then the
    // blank, colon, backslash and slash give one each. Nothing is collapsed, and with no separator
    // or dot left the name cannot lead out of its folder.
    row("safe: separators and dots", "safe", "../a b:c\\d/e", "___a_b_c_d_e");
    row("safe: non-ASCII", "safe", QStringLiteral("şarkı-1_x"), "_ark_-1_x");
    row("url: no dot", "url", "http://127.0.0.1:3000/api/download/abc", "mp3");
    row("url: opus", "url", "http://127.0.0.1:3000/song.opus", "opus");
    row("url: too long", "url", "http://127.0.0.1:3000/file.flac2x", "mp3");
    // The dot in y.longer belongs to the query and is not looked at; the path ends in x.MP3, so
    // MP3 comes back with its case kept.
    row("url: case kept, query ignored", "url", "http://h/x.MP3?name=y.longer", "MP3");
    row("url: dot in a folder", "url", "http://h/a.b/c", "mp3");
    // Length is not the reason here, as exe has just three letters. An extension that is not one
    // of the library's gives mp3, so an address cannot choose a runnable type for the saved file.
    row("url: program", "url", "http://h/setup.exe", "mp3");
    row("url: script", "url", "http://h/run.bat", "mp3");
    row("url: shortcut", "url", "http://h/x.lnk", "mp3");
    row("url: upper-case library extension", "url", "http://h/x.FLAC", "FLAC");
    row("url: trailing dot", "url", "http://h/a.", "mp3");
    // The bracket of the host is never closed, so the address cannot be parsed. The function still
    // answers with the default instead of an empty extension.
    row("url: unparsable", "url", "http://[::1", "mp3");
    // A download's file name: the id made safe, a device name kept from being one.
    row("download: id", "download", "yt:a1", "yt_a1.mp3");
    // Windows reserves such names whatever extension follows, so con.mp3 would still mean the
    // console. An underscore after the name makes it an ordinary file name; console, in a row
    // below, merely starts the same way and is left alone.
    row("download: device name", "download", "con", "con_.mp3");
    row("download: device name, upper case", "download", "NUL", "NUL_.mp3");
    row("download: port device name", "download", "Lpt1", "Lpt1_.mp3");
    row("download: longer than a device name", "download", "console", "console.mp3");
    row("download: numbered port", "download", "com0", "com0_.mp3");
  }

  void namingRules() {
    QFETCH(QString, rule);
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QString actual;
    // A rule name that this chain does not know leaves the result empty, and the row then fails
    // because no row expects an empty string. The download branch gives its Song an address
    // without a dot in the last part, which is why those rows end in .mp3.
    if (rule == u"audio") actual = DownloadService::isAudioName(input) ? QStringLiteral("true") : QStringLiteral("false");
    else if (rule == u"ext") actual = DownloadService::extensionOf(input);
    else if (rule == u"stem") actual = DownloadService::fileNameWithoutExtension(input);
    else if (rule == u"norm") actual = DownloadService::normPath(input);
    else if (rule == u"safe") actual = DownloadService::safeFileName(input);
    else if (rule == u"url") actual = DownloadService::extensionFromUrl(input);
    else if (rule == u"download")
      actual = DownloadService::downloadFileName(Song(input, QString(), QString(), QString(), 0, std::nullopt, QString(),
                                                      QStringLiteral("http://h/api/download/x")));
    QCOMPARE(actual, expected);
  }

  void randomSuffixIsTheMicrosecondClockInBase36() {
    // The clock is read in whole milliseconds and multiplied by 1000, which rounds down. A suffix
    // made within the same millisecond is therefore never smaller than this value.
    const qint64 before = QDateTime::currentMSecsSinceEpoch() * 1000;
    const QString suffix = DownloadService::randomSuffix();
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-z]+$")).match(suffix).hasMatch());
    bool ok = false;
    const qint64 value = suffix.toLongLong(&ok, 36);
    QVERIFY(ok);
    // The upper bound is ten seconds in microseconds. It is wide enough for a slow machine, yet a
    // suffix counted in milliseconds or nanoseconds would fall far outside the window.
    QVERIFY(value >= before && value < before + 10'000'000);
  }

  void musicFolderWithoutHome() {
    const QByteArray music = qgetenv("VIREL_MUSIC_DIR");
    const QByteArray home = qgetenv("HOME");
    qunsetenv("VIREL_MUSIC_DIR");
    qunsetenv("HOME");
    qunsetenv("USERPROFILE");
    const QString folder = Paths::userMusicDir();
    // HOME and the music folder variable are put back before the comparison because a failed
    // QCOMPARE returns from the function at once, and the tests that follow would then run without
    // them. A variable that was not set is left unset, which an empty value would not be.
    qputenv("HOME", home);
    if (!music.isNull()) qputenv("VIREL_MUSIC_DIR", music);
    QCOMPARE(folder, QString(QDir::separator()) + QStringLiteral("Music"));
  }

  // ---- the songs folder ----

  // A missing folder is made when the folder it belongs in is there; never a chain of folders
  // (a mistyped path, a drive that is not mounted).
  void storedMusicFolderIsTrimmedAndCreated() {
    LibraryEnv env;
    const QString chosen = env.path(QStringLiteral("chosen"));
    // The blanks and the tab surround the path in the store only. If they were not trimmed, the
    // folder created would have a different name and the comparison with the chosen path would
    // fail.
    env.store->setString(QStringLiteral("music_directory"), QStringLiteral("  ") + chosen + QStringLiteral(" \t"));
    DownloadService service(env.settings);
    QCOMPARE(await(service.songsDir()), chosen);
    QVERIFY(QFileInfo(chosen).isDir());
    QCOMPARE(await(service.scanRoots()), QStringList{chosen});
    QVERIFY(!await(service.locateSongsFolder()).problem);

    // Written with a trailing separator, it is the same folder, made the same way.
    const QString slashed = env.path(QStringLiteral("slashed")) + u'/';
    env.store->setString(QStringLiteral("music_directory"), slashed);
    QVERIFY(!await(service.locateSongsFolder()).problem);
    QVERIFY(QFileInfo(env.path(QStringLiteral("slashed"))).isDir());

    // Neither this folder nor its parent exists, unlike the two cases above where just the last
    // part was absent. The path still comes back, now with a problem attached, and the last check
    // shows that not even the parent was made.
    const QString deep = env.path(QStringLiteral("nowhere/deep"));
    env.store->setString(QStringLiteral("music_directory"), deep);
    const DownloadService::SongsFolder located = await(service.locateSongsFolder());
    QCOMPARE(located.path, deep);
    QVERIFY(located.problem);
    QCOMPARE(located.problem->reason, SongsFolderStatus::Reason::Missing);
    QVERIFY(!QFileInfo::exists(env.path(QStringLiteral("nowhere"))));
  }

  void blankStoredMusicFolderMeansTheMusicFolder() {
    LibraryEnv env;
    env.store->setString(QStringLiteral("music_directory"), QStringLiteral("   "));
    DownloadService service(env.settings);
    // A setting of nothing but blanks counts as no setting, so the default folder is used and
    // created, and no folder with a blank name appears.
    QCOMPARE(await(service.songsDir()), env.musicDir());
    QVERIFY(QFileInfo(env.musicDir()).isDir());
  }

  // A stored folder below a plain file can never be created, not even by root.
  void storedMusicFolderThatCannotBeCreated() {
    LibraryEnv env;
    QVERIFY(writeFile(env.path(QStringLiteral("plain-file"))));
    const QString impossible = env.path(QStringLiteral("plain-file/songs"));
    env.store->setString(QStringLiteral("music_directory"), impossible);
    await(env.settings.addLocalSong(staleEntry(env)));
    DownloadService service(env.settings);
    // The path is handed back without an exception even though it is unusable. For a chosen folder
    // the service does not switch to another place on its own; the default folder is the one that
    // has a fallback.
    QCOMPARE(await(service.songsDir()), impossible);  // returned all the same
    QVERIFY(await(service.scanFolder()).isEmpty());
    QVERIFY2(storedSongs(*env.store).isEmpty(), "the clean-up still ran");
  }

  // The fallback in the support folder: the old "şarkılar" folder is renamed into it (stored
  // paths follow), loose audio files of the support folder move in, cache left-overs go -
  // each once per run.
  void fallbackFolderWithItsOncePerRunSteps() {
    LibraryEnv env;
    QVERIFY(writeFile(env.path(QStringLiteral("plain-file"))));
    // Pointing the default music folder below a plain file makes it impossible to create, which is
    // what forces the service into the songs folder of the support directory.
    qputenv("VIREL_MUSIC_DIR", env.path(QStringLiteral("plain-file/Music")).toUtf8());
    const QString support = env.dataDir();
    const QString legacy = Paths::join(support, QStringLiteral("şarkılar"));
    const QString songs = Paths::join(support, QStringLiteral("songs"));
    QVERIFY(writeFile(Paths::join(legacy, QStringLiteral("old.mp3")), "old"));
    QVERIFY(writeFile(Paths::join(support, QStringLiteral("loose.mp3")), "loose"));
    // Not an audio file, so it must stay where it is: the move out of the support folder picks
    // songs and leaves everything else there.
    QVERIFY(writeFile(Paths::join(support, QStringLiteral("notes.txt"))));
    QVERIFY(writeFile(Paths::join(support, QStringLiteral("libCachedImageData/x.png"))));
    // Both entries are stored with their old locations. If the files moved and these paths did not
    // follow, the next clean-up would find nothing at the old places and drop the songs from the
    // library.
    await(env.settings.addLocalSong(LocalSong(QStringLiteral("local_old"), QStringLiteral("old"), QStringLiteral("Cihaz"),
                                              QString(), Paths::join(legacy, QStringLiteral("old.mp3")))));
    await(env.settings.addLocalSong(LocalSong(QStringLiteral("local_loose"), QStringLiteral("loose"),
                                              QStringLiteral("Cihaz"), QString(),
                                              Paths::join(support, QStringLiteral("loose.mp3")))));

    DownloadService service(env.settings);
    QCOMPARE(await(service.songsDir()), songs);
    QVERIFY(!QFileInfo::exists(legacy));
    QCOMPARE(namesIn(songs), (QStringList{QStringLiteral("loose.mp3"), QStringLiteral("old.mp3")}));
    QVERIFY(QFileInfo::exists(Paths::join(support, QStringLiteral("notes.txt"))));
    QVERIFY(!QFileInfo::exists(Paths::join(support, QStringLiteral("libCachedImageData"))));
    QCOMPARE(pathsOf(storedSongs(*env.store)),
             (QSet<QString>{Paths::join(songs, QStringLiteral("old.mp3")), Paths::join(songs, QStringLiteral("loose.mp3"))}));

    // Later in the same run nothing of this happens again.
    QVERIFY(writeFile(Paths::join(support, QStringLiteral("later.mp3"))));
    // This name would have been purged on the first call, so its survival shows that the purge
    // does not run a second time. The same goes for later.mp3 and the move.
    QVERIFY(writeFile(Paths::join(songs, QStringLiteral("libCachedImageData_2.png"))));
    QCOMPARE(await(service.songsDir()), songs);
    QVERIFY(QFileInfo::exists(Paths::join(support, QStringLiteral("later.mp3"))));
    QVERIFY(QFileInfo::exists(Paths::join(songs, QStringLiteral("libCachedImageData_2.png"))));
  }

  void fallbackPurgesCacheLeftoversOfTheSongsFolder() {
    LibraryEnv env;
    QVERIFY(writeFile(env.path(QStringLiteral("plain-file"))));
    qputenv("VIREL_MUSIC_DIR", env.path(QStringLiteral("plain-file/Music")).toUtf8());
    const QString songs = Paths::join(env.dataDir(), QStringLiteral("songs"));
    QVERIFY(writeFile(Paths::join(songs, QStringLiteral("libCachedImageData/a/b.png"))));
    // The name's beginning decides, not its type: this file ends in .mp3 and is removed all the
    // same, while keep.mp3 stays.
    QVERIFY(writeFile(Paths::join(songs, QStringLiteral("libCachedImageData_1.mp3"))));
    QVERIFY(writeFile(Paths::join(songs, QStringLiteral("keep.mp3"))));
    // The link carries the purged name but leads back to the songs folder itself. A purge that
    // followed it would delete the songs; the test expects the link to be left in place and
    // keep.mp3 with it.
    QVERIFY(QFile::link(songs, Paths::join(songs, QStringLiteral("libCachedImageDataLink"))));
    DownloadService service(env.settings);
    QCOMPARE(await(service.songsDir()), songs);
    QCOMPARE(namesIn(songs), (QStringList{QStringLiteral("keep.mp3"), QStringLiteral("libCachedImageDataLink")}));
  }

  void noFolderAtAllFailsTheSync() {
    LibraryEnv env;
    QVERIFY(writeFile(env.path(QStringLiteral("plain-file"))));
    qputenv("VIREL_MUSIC_DIR", env.path(QStringLiteral("plain-file/Music")).toUtf8());
    QVERIFY(writeFile(Paths::join(env.dataDir(), QStringLiteral("songs"))));  // a file where the folder belongs
    DownloadService service(env.settings);
    // The chain ends here: the default folder cannot be made and the fallback's place is taken by
    // a file. Asking for the folder throws, while the scan below turns the same failure into an
    // empty result, so its callers need no handler for it.
    QVERIFY_THROWS_EXCEPTION(FileError, await(service.songsDir()));
    QVERIFY(await(service.scanFolder()).isEmpty());
  }

  // ---- folder sync ----

  void syncAddsAudioFilesAndNothingElse() {
    LibraryEnv env;
    const QString music = env.musicDir();
    const QString outside = env.path(QStringLiteral("outside"));
    // The two real songs sit at different depths and differ in case, so the walk has to descend
    // into subfolders and the extension test has to ignore case.
    QVERIFY(writeFile(music + QStringLiteral("/a.mp3")));
    QVERIFY(writeFile(music + QStringLiteral("/sub/deep/B.FLAC")));
    // Each name fails for its own reason. The cached image file is the odd one: its extension is
    // fine, and it is left out because of how its name begins.
    for (const char *name : {"cover.jpg", "README", ".mp3", "libCachedImageData_1.mp3", "x.mp3.part", "y.mp3.Ab12Cd"})
      QVERIFY(writeFile(music + u'/' + QString::fromLatin1(name)));
    QVERIFY(writeFile(outside + QStringLiteral("/c.mp3")));
    QVERIFY(QFile::link(outside, music + QStringLiteral("/linked")));  // a link to a folder: not entered
    QVERIFY(QFile::link(music, music + QStringLiteral("/sub/loop")));   // a loop: cannot hang the walk
    QVERIFY(QFile::link(music + QStringLiteral("/a.mp3"), music + QStringLiteral("/alias.mp3")));  // not a file

    DownloadService service(env.settings);
    const QList<LocalSong> added = await(service.scanFolder());
    QCOMPARE(pathsOf(added), (QSet<QString>{music + QStringLiteral("/a.mp3"), music + QStringLiteral("/sub/deep/B.FLAC")}));
    // The parts are a number, a counter and a base 36 suffix. The counter alone tells apart songs
    // added within the same moment, so two files of one scan cannot share an id.
    const QRegularExpression idForm(QStringLiteral("^local_(\\d+)_(\\d+)_([0-9a-z]+)$"));
    for (int i = 0; i < added.size(); ++i) {
      const LocalSong &song = added[i];
      const auto match = idForm.match(song.id());
      QVERIFY2(match.hasMatch(), qPrintable(song.id()));
      QCOMPARE(match.captured(2).toInt(), i);  // the counter, in walk order
      QCOMPARE(song.title(), QFileInfo(song.path()).completeBaseName());
      QCOMPARE(song.artist(), QStringLiteral("Cihaz"));
      QCOMPARE(song.album(), QString());
    }
    QVERIFY(added[0].id() != added[1].id());
    // The returned list and the stored one must agree entry by entry, so a caller can show the
    // result without reading the library again.
    QCOMPARE(storedSongs(*env.store), added);  // same entries in the same order
  }

  void knownFilesAreNotAddedAgain() {
    LibraryEnv env;
    const QString music = env.musicDir();
    QVERIFY(writeFile(music + QStringLiteral("/sub/a.mp3")));
    QVERIFY(writeFile(music + QStringLiteral("/b.mp3")));
    // Stored with backslashes: the same file for the sync.
    const QString backslashed = QString(music + QStringLiteral("/sub/a.mp3")).replace(u'/', u'\\');
    // Both spellings have to be recognised as one file; if the comparison were made on the raw
    // text, a.mp3 would come back as new next to b.mp3. The check is on what was added, not on
    // what becomes of the stored entry.
    await(env.settings.addLocalSong(
        LocalSong(QStringLiteral("local_known"), QStringLiteral("a"), QStringLiteral("Cihaz"), QString(), backslashed)));
    DownloadService service(env.settings);
    const QList<LocalSong> added = await(service.scanFolder());
    QCOMPARE(pathsOf(added), QSet<QString>{music + QStringLiteral("/b.mp3")});
  }

  // One write for the whole sync must leave exactly what one write per song leaves: the same
  // entries in the same order, older entries for the same file replaced.
  void batchedAdditionsStoreWhatSingleAdditionsStore() {
    LibraryEnv env;
    const QString music = env.musicDir();
    for (int i = 0; i < 20; ++i) QVERIFY(writeFile(music + QStringLiteral("/d%1/s%2.mp3").arg(i % 3).arg(i)));
    const QString kept = music + QStringLiteral("/d0/s0.mp3");
    // A stored entry the library does not list (a leading blank makes its file test fail)
    // but whose path is the same file for the store: adding the new song replaces it.
    const QList<LocalSong> before{
        LocalSong(QStringLiteral("local_kept"), QStringLiteral("kept"), QStringLiteral("Cihaz"), QString(), kept),
        LocalSong(QStringLiteral("local_blank"), QStringLiteral("blank"), QStringLiteral("Cihaz"), QString(),
                  QStringLiteral(" ") + music + QStringLiteral("/d1/s1.mp3")),
        LocalSong(QStringLiteral("local_other"), QStringLiteral("other"), QStringLiteral("Cihaz"), QString(),
                  music + QStringLiteral("/d2/s2.mp3"))};
    // Both profiles begin with the same three entries in the same order, so any difference at the
    // end can come only from the way the new songs were written.
    for (const QString &profile : {QStringLiteral("batch"), QStringLiteral("single")}) {
      env.store->setString(QStringLiteral("active_profile"), profile);
      for (const LocalSong &song : before) await(env.settings.addLocalSong(song));
    }
    env.store->setString(QStringLiteral("active_profile"), QStringLiteral("batch"));
    DownloadService service(env.settings);
    const QList<LocalSong> added = await(service.scanFolder());
    // Of the 20 files, d0/s0.mp3 and d2/s2.mp3 are already known, which leaves 18. The file
    // d1/s1.mp3 is among them, because its only entry has the leading blank and does not count as
    // known.
    QCOMPARE(added.size(), 18);

    env.store->setString(QStringLiteral("active_profile"), QStringLiteral("single"));
    // The very same song objects are added again one at a time, so ids and titles match and the
    // two stored texts can be compared character by character. The clean-up is called by hand
    // because a scan includes it and single additions do not.
    for (const LocalSong &song : added) await(env.settings.addLocalSong(song));
    await(env.settings.cleanupLibrary());
    QCOMPARE(env.store->getString(QStringLiteral("local_songs_batch")).value(),
             env.store->getString(QStringLiteral("local_songs_single")).value());
    QVERIFY(!env.store->getString(QStringLiteral("local_songs_batch"))->contains(QStringLiteral("local_blank")));
  }

  void twoQuickScansGiveTheSongsOnce() {
    LibraryEnv env;
    for (int i = 0; i < 50; ++i) QVERIFY(writeFile(env.musicDir() + QStringLiteral("/s%1.ogg").arg(i)));
    DownloadService service(env.settings);
    DownloadService other(env.settings);  // the queue is process-wide, not per service
    // Both scans are started before either is awaited. Run side by side, each would read an empty
    // library and report 50 songs; queued, the second begins after the first has stored its songs
    // and finds nothing new.
    QCoro::Task<QList<LocalSong>> first = service.scanFolder();
    QCoro::Task<QList<LocalSong>> second = other.scanFolder();
    QCOMPARE(await(std::move(first)).size(), 50);
    QCOMPARE(await(std::move(second)).size(), 0);
    QCOMPARE(storedSongs(*env.store).size(), 50);
  }

  // Store writes that overlap (an import while the sync writes, two imports) are all kept:
  // the library list is merged off the UI thread and merged anew when it changed meanwhile.
  void overlappingLibraryWritesAreAllKept() {
    LibraryEnv env;
    for (int i = 0; i < 300; ++i) QVERIFY(writeFile(env.musicDir() + QStringLiteral("/d%1/s%2.mp3").arg(i % 7).arg(i)));
    QList<LocalSong> imported;
    for (int i = 0; i < 2; ++i) {
      // The imported files lie outside the music folder so that the scan cannot find them itself,
      // and they exist on disk so that its clean-up has no reason to drop them.
      const QString path = env.path(QStringLiteral("elsewhere/imported%1.mp3").arg(i));
      QVERIFY(writeFile(path));
      imported.append(LocalSong(QStringLiteral("local_imported%1").arg(i), QStringLiteral("imported"),
                                QStringLiteral("Cihaz"), QString(), path));
    }
    DownloadService service(env.settings);
    QCoro::Task<QList<LocalSong>> sync = service.scanFolder();
    QCoro::Task<> first = env.settings.addLocalSong(imported[0]);
    QCoro::Task<> second = env.settings.addLocalSong(imported[1]);  // reads the list before the first wrote it
    QCOMPARE(await(std::move(sync)).size(), 300);
    await(std::move(first));
    await(std::move(second));
    const QList<LocalSong> stored = storedSongs(*env.store);
    // The 300 scanned songs and both imports must be there. A writer that saved a list read before
    // another one's change would overwrite that change and leave fewer.
    QCOMPARE(stored.size(), 302);
    QVERIFY(stored.contains(imported[0]));
    QVERIFY(stored.contains(imported[1]));
  }

  void folderThatCannotBeListed_data() {
    QTest::addColumn<bool>("byPermission");
    QTest::newRow("root is a file") << false;
    QTest::newRow("root without permission") << true;
  }

  // A root that cannot be listed gives an empty result; the clean-up runs all the same.
  void folderThatCannotBeListed() {
    QFETCH(bool, byPermission);
    if (byPermission && !permissionBitsApply) QSKIP("permission bits cannot be made to apply here");
    LibraryEnv env;
    const QString root = env.path(QStringLiteral("root"));
    if (byPermission) {
      QVERIFY(writeFile(root + QStringLiteral("/a.mp3")));
      QVERIFY(::chmod(QFile::encodeName(root).constData(), 0) == 0);
      // Confirms that the mode change took effect. Without this, a folder that stayed readable
      // would fail later with a misleading message about added songs.
      QVERIFY2(QDir(root).entryList(QDir::Files).isEmpty(), "the folder is still readable");
    } else {
      QVERIFY(writeFile(root, "not a folder"));
    }
    env.store->setString(QStringLiteral("music_directory"), root);
    await(env.settings.addLocalSong(staleEntry(env)));
    DownloadService service(env.settings);
    const QList<LocalSong> added = await(service.scanFolder());
    // Access is given back before the checks, since a failed check leaves the function at once and
    // the folder would stay locked.
    if (byPermission) ::chmod(QFile::encodeName(root).constData(), 0700);
    QVERIFY(added.isEmpty());
    QVERIFY2(storedSongs(*env.store).isEmpty(), "the clean-up still ran");
  }

  // A subfolder that cannot be listed ends the walk there; nothing inside it is added and the
  // sync completes.
  void subfolderThatCannotBeListed() {
    if (!permissionBitsApply) QSKIP("permission bits cannot be made to apply here");
    LibraryEnv env;
    const QString locked = env.musicDir() + QStringLiteral("/locked");
    QVERIFY(writeFile(locked + QStringLiteral("/hidden.mp3")));
    QVERIFY(writeFile(env.musicDir() + QStringLiteral("/a.mp3")));
    QVERIFY(::chmod(QFile::encodeName(locked).constData(), 0) == 0);
    DownloadService service(env.settings);
    const QList<LocalSong> added = await(service.scanFolder());
    ::chmod(QFile::encodeName(locked).constData(), 0700);
    // The test does not insist on a.mp3 being added: the walk ends at the locked folder and,
    // depending on the order of the listing, may not have reached that file. What must hold is
    // that nothing from inside appears and that the store matches the result.
    QVERIFY(!pathsOf(added).contains(locked + QStringLiteral("/hidden.mp3")));
    QCOMPARE(storedSongs(*env.store), added);
  }

  // A songs folder that is missing (deleted, an unplugged drive), created anew and empty, listed
  // only in part, replaced by a file, a link to nowhere or unreadable says nothing about its
  // files: the sync keeps their entries, likes and playlist entries until it is back, says why
  // the folder cannot be used, and says so once in the crash log.
  void unavailableSongsFolderLosesNothing_data() {
    using Reason = SongsFolderStatus::Reason;
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("chosen");  // the stored music folder, else the default Music folder
    // Holds the reason as a number so that -1 can mean that no problem is expected.
    QTest::addColumn<int>("reason");
    QTest::addColumn<bool>("fallback");  // new songs go to the fallback folder meanwhile
    // The reason is Emptied and not Missing because the parent folder still exists: the first scan
    // creates the folder anew, and the second finds it empty although the library has entries
    // inside it.
    QTest::newRow("default folder deleted") << "deleted" << false << int(Reason::Emptied) << false;
    QTest::newRow("chosen folder deleted") << "deleted" << true << int(Reason::Emptied) << false;
    QTest::newRow("chosen folder on a drive that is not there") << "unplugged" << true << int(Reason::Missing) << false;
    // Compare the row above: a default folder that cannot be used is replaced by the fallback for
    // the time being, whereas a folder the user chose is reported and not replaced. The rows with
    // a file in the folder's place follow the same rule.
    QTest::newRow("default folder on a drive that is not there") << "unplugged" << false << int(Reason::Missing) << true;
    // Its files count as there (they are, but cannot be looked at): nothing to tell.
    QTest::newRow("subfolder that cannot be listed") << "locked" << false << -1 << false;
    QTest::newRow("default folder replaced by a file") << "file" << false << int(Reason::NotAFolder) << true;
    QTest::newRow("chosen folder replaced by a file") << "file" << true << int(Reason::NotAFolder) << false;
    QTest::newRow("chosen folder a link to nowhere") << "dangling" << true << int(Reason::DanglingLink) << false;
    QTest::newRow("chosen folder unreadable") << "unreadable" << true << int(Reason::Unreadable) << false;
  }

  void unavailableSongsFolderLosesNothing() {
    QFETCH(QString, how);
    QFETCH(bool, chosen);
    QFETCH(int, reason);
    QFETCH(bool, fallback);
    const bool locks = how == QLatin1String("locked") || how == QLatin1String("unreadable");
    if (locks && !permissionBitsApply) QSKIP("permission bits cannot be made to apply here");
    LibraryEnv env;
    // `root` is where the songs are; `away` is what goes away (the folder, its drive, a link's target).
    QString root = chosen ? env.path(QStringLiteral("chosen")) : env.musicDir();
    QString away = root;
    // Moving the parent away, and not just the music folder, is what separates this case from a
    // deleted folder. A file is later put at the parent's place, so the folder cannot be created
    // again below it.
    if (how == QLatin1String("unplugged")) {
      root = env.path(QStringLiteral("drive/Music"));
      away = env.path(QStringLiteral("drive"));
    }
    // The songs are written through the link into the target. When the target is moved away the
    // link itself remains, so the path still has an entry on disk but leads nowhere.
    if (how == QLatin1String("dangling")) {
      away = env.path(QStringLiteral("target"));
      QVERIFY(QDir().mkpath(away));
      QVERIFY(QFile::link(away, root));
    }
    if (chosen) env.store->setString(QStringLiteral("music_directory"), root);
    else qputenv("VIREL_MUSIC_DIR", root.toUtf8());
    const QStringList names{QStringLiteral("/a.mp3"), QStringLiteral("/Album/b.mp3"), QStringLiteral("/Album/c.mp3")};
    for (const QString &name : names) QVERIFY(writeFile(root + name, "ID3"));
    DownloadService service(env.settings);
    const QList<LocalSong> songs = await(service.scanFolder());
    QCOMPARE(songs.size(), 3);
    // The status is shared by the whole process and may still hold the problem of an earlier row.
    // A good scan has to clear it, otherwise the checks further down could pass on an old value.
    QVERIFY(!SongsFolderStatus::instance().problem());
    QStringList ids;
    for (const LocalSong &song : songs) ids.append(song.id());
    env.store->setStringList(QStringLiteral("favorite_songs_default"), ids);
    const Playlist playlist = await(env.settings.createPlaylist(QStringLiteral("Three")));
    for (const QString &id : ids) await(env.settings.addSongToPlaylist(playlist.id(), id));
    // The raw text is kept so that the later comparison notices any rewrite, including a changed
    // order or field, and not just a lost entry.
    const QString stored = env.store->getString(QStringLiteral("local_songs_default")).value();

    const QString backup = env.path(QStringLiteral("backup"));
    const QString locked = how == QLatin1String("locked") ? root + QStringLiteral("/Album") : root;
    if (locks) {
      QVERIFY(::chmod(QFile::encodeName(locked).constData(), 0) == 0);
    } else {
      // The folder is moved and not deleted, so the same files can return under the same paths at
      // the end.
      QVERIFY(QDir().rename(away, backup));
      if (how == QLatin1String("unplugged")) QVERIFY(writeFile(away, "a file: nothing can be made below it"));
      if (how == QLatin1String("file")) QVERIFY(writeFile(away, "a file where the folder was"));
    }
    // The log goes on growing through the rows of this test. Remembering its size lets the count
    // below look at just the part written by the two scans that follow.
    const qint64 logBefore = QFileInfo(CrashLog::path()).size();
    // Two syncs: the second meets the folder the first one made anew (empty), if it made one.
    QVERIFY(await(service.scanFolder()).isEmpty());
    QVERIFY(await(service.scanFolder()).isEmpty());
    const std::optional<SongsFolderStatus::Problem> problem = SongsFolderStatus::instance().problem();
    // Permissions are restored after the status was read but before the first comparison, so a
    // failing check does not leave a locked folder behind.
    if (locks) ::chmod(QFile::encodeName(locked).constData(), 0700);
    // The stored songs, the likes and the playlist are checked one by one because they are kept
    // separately: a clean-up that wrongly dropped a song could take its id out of the other two as
    // well.
    QCOMPARE(env.store->getString(QStringLiteral("local_songs_default")).value(), stored);
    QCOMPARE(env.store->getStringList(QStringLiteral("favorite_songs_default")).value(), ids);
    QCOMPARE(await(env.settings.getPlaylist(playlist.id()))->songIds(), ids);
    QCOMPARE(bool(problem), reason >= 0);
    if (problem) {
      QCOMPARE(problem->folder, root);
      QCOMPARE(int(problem->reason), reason);
      QCOMPARE(!problem->fallback.isEmpty(), fallback);
      // Files in a folder that cannot be looked into count as there: nothing waits for it.
      QCOMPARE(problem->songsKept, !locks);
    }
    if (how == QLatin1String("unplugged")) QVERIFY2(!QFileInfo::exists(root), "no folder is made on a missing drive");
    const QByteArray log = TestSupport::readFile(CrashLog::path()).mid(logBefore);
    // Said once; a file in a folder that cannot be searched already counts as there.
    const qsizetype said = log.count("the library entries inside it are kept until it is back");
    // Two scans met the problem, yet exactly one line is expected where the folder is gone. For
    // the locked rows the comparison accepts none or one and fails from two upwards.
    QCOMPARE(said, locks ? std::min<qsizetype>(said, 1) : 1);

    // The folder is back: the same entries list its songs again, nothing is added twice.
    if (!locks) {
      // Whatever stands in the folder's place has to go first, because a rename does not replace
      // an existing entry. That is the file put there by the test, or the empty folder the first
      // scan made; where nothing stands there, the recursive removal succeeds without doing
      // anything.
      if (QFileInfo(away).isFile()) QVERIFY(QFile::remove(away));
      else QVERIFY(QDir(away).removeRecursively());
      QVERIFY(QDir().rename(backup, away));
    }
    QVERIFY(await(service.scanFolder()).isEmpty());
    // Equality with the first scan's list covers ids as well, which is what lets the likes and
    // playlist entries find their songs again. Entries dropped and added anew would have new ids.
    QCOMPARE(await(env.settings.getLocalSongs()), songs);
    QCOMPARE(await(env.settings.getFavoriteSongs()).size(), 3);
    QVERIFY(!SongsFolderStatus::instance().problem());
  }

  // A songs folder reached through a link is the folder the link leads to: its songs are known
  // by their real location, whichever path they were stored under, and listed once.
  void songsFolderThroughALinkKnowsItsSongs_data() {
    QTest::addColumn<bool>("storedThroughLink");
    QTest::newRow("stored from the folder, the link chosen") << false;
    QTest::newRow("stored through the link, the folder chosen") << true;
  }

  void songsFolderThroughALinkKnowsItsSongs() {
    QFETCH(bool, storedThroughLink);
    LibraryEnv env;
    const QString real = env.musicDir();
    const QString link = env.path(QStringLiteral("link"));
    QVERIFY(writeFile(real + QStringLiteral("/a.mp3"), "ID3"));
    QVERIFY(writeFile(real + QStringLiteral("/Album/b.mp3"), "ID3"));
    QVERIFY(QFile::link(real, link));
    // The first scan stores the songs under one spelling of the folder and the setting is then
    // switched to the other. Both directions are tested, since either the stored path or the
    // chosen folder may be the one that contains the link.
    if (storedThroughLink) env.store->setString(QStringLiteral("music_directory"), link);
    DownloadService service(env.settings);
    const QList<LocalSong> songs = await(service.scanFolder());
    QCOMPARE(songs.size(), 2);
    await(env.settings.setFavorite(songs[0].id(), true));

    if (storedThroughLink) env.store->remove(QStringLiteral("music_directory"));
    else env.store->setString(QStringLiteral("music_directory"), link);
    QVERIFY(writeFile(real + QStringLiteral("/Album/new.mp3"), "ID3"));
    const QList<LocalSong> added = await(service.scanFolder());
    // Comparing paths as text would report all three files as new, because every one of them now
    // has a different beginning. One addition means the two older songs were recognised by where
    // they really are.
    QCOMPARE(added.size(), 1);
    // Only the file name is compared, as the folder part may be spelled through the link or
    // through the real location.
    QCOMPARE(QFileInfo(added[0].path()).fileName(), QStringLiteral("new.mp3"));
    const QList<LocalSong> shown = await(service.inSongsFolder(await(env.settings.getLocalSongs())));
    QCOMPARE(shown.size(), 3);
    // The older songs keep their place, ids and stored paths; the switch to another spelling does
    // not rewrite them. That is also why the like set before it still counts.
    QCOMPARE(shown.mid(0, 2), songs);
    QCOMPARE(await(env.settings.getFavoriteSongs()).size(), 1);
  }

  void syncDropsEntriesWhoseFilesAreGone() {
    LibraryEnv env;
    QVERIFY(writeFile(env.musicDir() + QStringLiteral("/a.mp3")));
    QVERIFY(writeFile(env.musicDir() + QStringLiteral("/b.mp3")));
    DownloadService service(env.settings);
    QCOMPARE(await(service.scanFolder()).size(), 2);
    // One song stays in the folder, so the folder counts as usable and the missing file as really
    // deleted. With both gone it would look emptied, and the entries would be kept.
    QVERIFY(QFile::remove(env.musicDir() + QStringLiteral("/a.mp3")));
    QVERIFY(await(service.scanFolder()).isEmpty());
    QCOMPARE(pathsOf(storedSongs(*env.store)), QSet<QString>{env.musicDir() + QStringLiteral("/b.mp3")});
  }

  // The sync tells the clean-up which files its walk met; entries of every profile for files
  // the walk did not meet are still tested on disk: exactly the vanished ones go, the order of
  // the rest stays, and the vanished ids leave the liked songs.
  void syncDropsExactlyTheVanishedEntriesOfEveryProfile() {
    LibraryEnv env;
    const QString music = env.musicDir();
    const QString outside = env.path(QStringLiteral("outside/kept.mp3"));
    for (const char *name : {"/a.mp3", "/sub/b.mp3", "/sub/c.mp3"}) QVERIFY(writeFile(music + QLatin1String(name)));
    QVERIFY(writeFile(outside));
    const auto song = [](const char *id, const QString &path) {
      return LocalSong(QString::fromLatin1(id), QStringLiteral("t"), QStringLiteral("Cihaz"), QString(), path);
    };
    // The four entries cover the cases of the clean-up: a file missing inside the songs folder,
    // two files the walk meets, and one outside that the walk cannot meet but that still exists.
    // Only the first may go.
    const QList<LocalSong> main{song("m_gone", music + QStringLiteral("/sub/gone.mp3")),
                                song("m_b", music + QStringLiteral("/sub/b.mp3")),
                                song("m_out", outside), song("m_a", music + QStringLiteral("/a.mp3"))};
    const QList<LocalSong> other{song("o_a", music + QStringLiteral("/a.mp3")),
                                 song("o_gone", env.path(QStringLiteral("outside/gone.mp3"))),
                                 song("o_c", music + QStringLiteral("/sub/c.mp3"))};
    for (const auto &[profile, songs] : {std::pair{QStringLiteral("main"), main}, std::pair{QStringLiteral("other"), other}}) {
      env.store->setString(QStringLiteral("active_profile"), profile);
      await(env.settings.addLocalSongs(songs));
      // Both profiles get the same likes, including ids that belong to the other one's library.
      // This shows how a vanished id is removed everywhere and not just in the profile whose entry
      // was dropped.
      env.store->setStringList(QStringLiteral("favorite_songs_") + profile,
                               {QStringLiteral("m_gone"), QStringLiteral("o_gone"), QStringLiteral("m_a")});
    }
    env.store->setString(QStringLiteral("active_profile"), QStringLiteral("main"));
    DownloadService service(env.settings);
    const QList<LocalSong> added = await(service.scanFolder());
    // The other profile already has c.mp3, yet it is new here: whether a file is known is decided
    // by the active profile's library alone.
    QCOMPARE(pathsOf(added), QSet<QString>{music + QStringLiteral("/sub/c.mp3")});
    QCOMPARE(storedSongs(*env.store, QStringLiteral("main")), (QList<LocalSong>{main[1], main[2], main[3]} + added));
    QCOMPARE(storedSongs(*env.store, QStringLiteral("other")), (QList<LocalSong>{other[0], other[2]}));
    // The id m_a stays liked in the second profile although that library has no such entry. Likes
    // lose the ids of vanished songs, not every id the profile does not know.
    for (const QString &profile : {QStringLiteral("main"), QStringLiteral("other")})
      QCOMPARE(env.store->getStringList(QStringLiteral("favorite_songs_") + profile), QStringList{QStringLiteral("m_a")});
  }

  // A sync that finds nothing new and nothing gone in the active library leaves its stored
  // value as it was, and the clean-up still drops what is gone from the other profiles.
  void syncWithNothingToDropHereStillCleansTheOtherProfiles() {
    LibraryEnv env;
    const QString music = env.musicDir();
    QVERIFY(writeFile(music + QStringLiteral("/a.mp3")));
    QVERIFY(writeFile(music + QStringLiteral("/sub/b.mp3")));
    env.store->setString(QStringLiteral("active_profile"), QStringLiteral("main"));
    DownloadService service(env.settings);
    QCOMPARE(await(service.scanFolder()).size(), 2);
    // Kept as raw text, so the check after the second scan would also notice a rewrite with the
    // same songs in another form or order.
    const QString mainBefore = env.store->getString(QStringLiteral("local_songs_main")).value();

    const auto song = [](const char *id, const QString &path) {
      return LocalSong(QString::fromLatin1(id), QStringLiteral("t"), QStringLiteral("Cihaz"), QString(), path);
    };
    const QList<LocalSong> other{song("o_gone", env.path(QStringLiteral("outside/gone.mp3"))),
                                 song("o_a", music + QStringLiteral("/a.mp3"))};
    // Additions go to whichever profile is active, so the test switches over to fill the second
    // library and switches back before the scan.
    env.store->setString(QStringLiteral("active_profile"), QStringLiteral("other"));
    await(env.settings.addLocalSongs(other));
    env.store->setStringList(QStringLiteral("favorite_songs_other"), {QStringLiteral("o_gone"), QStringLiteral("o_a")});
    env.store->setString(QStringLiteral("active_profile"), QStringLiteral("main"));

    QVERIFY(await(service.scanFolder()).isEmpty());
    QCOMPARE(env.store->getString(QStringLiteral("local_songs_main")).value(), mainBefore);
    QCOMPARE(storedSongs(*env.store, QStringLiteral("other")), QList<LocalSong>{other[1]});
    QCOMPARE(env.store->getStringList(QStringLiteral("favorite_songs_other")), QStringList{QStringLiteral("o_a")});
  }

  // ---- import ----

  void importCopiesThePickedFiles() {
    LibraryEnv env;
    const QString picked = env.path(QStringLiteral("picked"));
    QVERIFY(writeFile(picked + QStringLiteral("/Track.FLAC"), "flac"));
    QVERIFY(writeFile(picked + QStringLiteral("/b.mp3"), "mp3"));
    QVERIFY(writeFile(picked + QStringLiteral("/c.d.Ogg"), "ogg"));
    FakeFilePicker picker;
    picker.answer = {QUrl::fromLocalFile(picked + QStringLiteral("/Track.FLAC")),
                     QUrl(QStringLiteral("http://127.0.0.1:1/remote.mp3")),        // not a local file: skipped
                     QUrl::fromLocalFile(picked + QStringLiteral("/missing.mp3")),  // copy fails: skipped
                     QUrl::fromLocalFile(picked + QStringLiteral("/b.mp3")),
                     QUrl::fromLocalFile(picked + QStringLiteral("/c.d.Ogg"))};
    DownloadService service(env.settings, &picker);
    const QList<LocalSong> added = await(service.importFromPicker());

    QVERIFY(picker.asked);
    QCOMPARE(picker.asked->title, QStringLiteral("Select File"));
    // The dialog offers fewer types than a scan accepts: m4b and aiff files pass isAudioName when
    // found in the folder but are not in this filter. The label separates the patterns with
    // commas, while the patterns themselves are passed as a list.
    QCOMPARE(picker.asked->filterLabel, QStringLiteral("Files (*.mp3,*.m4a,*.aac,*.wav,*.flac,*.ogg,*.opus)"));
    QCOMPARE(picker.asked->filterPatterns.join(u';'), QStringLiteral("*.mp3;*.m4a;*.aac;*.wav;*.flac;*.ogg;*.opus"));
    QVERIFY(picker.asked->multiple);

    QCOMPARE(added.size(), 3);
    const QStringList titles{QStringLiteral("Track"), QStringLiteral("b"), QStringLiteral("c.d")};
    const QStringList extensions{QStringLiteral("FLAC"), QStringLiteral("mp3"), QStringLiteral("Ogg")};
    const QList<QByteArray> contents{"flac", "mp3", "ogg"};
    for (int i = 0; i < 3; ++i) {
      // The counter moves on with successful copies only. The picker returned five addresses, of
      // which the first, fourth and fifth could be copied, and their ids still end in 0, 1 and 2.
      QVERIFY2(QRegularExpression(QStringLiteral("^local_\\d+_%1$").arg(i)).match(added[i].id()).hasMatch(),
               qPrintable(added[i].id()));
      QCOMPARE(added[i].title(), titles[i]);
      QCOMPARE(added[i].artist(), QStringLiteral("Cihaz"));
      // The copy is named after the song's id, so two picked files with the same name cannot
      // overwrite each other. The original name lives on in the title, and the extension keeps its
      // case, as in c.d.Ogg with the title c.d and the extension Ogg.
      QCOMPARE(added[i].path(), env.musicDir() + u'/' + added[i].id() + u'.' + extensions[i]);
      QCOMPARE(TestSupport::readFile(added[i].path()), contents[i]);
    }
    QCOMPARE(namesIn(env.musicDir()).size(), 3);  // no side files left
    QCOMPARE(storedSongs(*env.store), added);
    // The copies are known to the next sync.
    QVERIFY(await(service.scanFolder()).isEmpty());
  }

  void cancelledImportTouchesNothing() {
    LibraryEnv env;
    FakeFilePicker picker;
    // The fake's answer is left empty, which is how a cancelled dialog reports itself. The service
    // must return before it looks for the songs folder, since looking for it would create it.
    DownloadService service(env.settings, &picker);
    QVERIFY(await(service.importFromPicker()).isEmpty());
    QVERIFY(picker.asked);
    QVERIFY2(!QFileInfo::exists(env.musicDir()), "the songs folder was not even located");
  }

  // ---- deletion ----

  void deleteRemovesFileEntryAndReferences_data() {
    QTest::addColumn<bool>("fileStillThere");
    QTest::newRow("file present") << true;
    // A user may have deleted the file by hand. The missing file must not stop the entry and its
    // likes from being removed.
    QTest::newRow("file already gone") << false;
  }

  void deleteRemovesFileEntryAndReferences() {
    QFETCH(bool, fileStillThere);
    LibraryEnv env;
    const QString file = env.musicDir() + QStringLiteral("/a.mp3");
    QVERIFY(writeFile(file));
    QVERIFY(writeFile(env.musicDir() + QStringLiteral("/b.mp3")));
    DownloadService service(env.settings);
    const QList<LocalSong> added = await(service.scanFolder());
    // The order of the scan result depends on the folder listing, so the target is picked by its
    // path and not by its position.
    const LocalSong target = added[0].path() == file ? added[0] : added[1];
    // The second id belongs to no song in the library and must survive, which shows that the
    // deletion takes out its own id instead of tidying the whole list.
    env.store->setStringList(QStringLiteral("favorite_songs_default"), {target.id(), QStringLiteral("other")});
    if (!fileStillThere) QVERIFY(QFile::remove(file));

    await(service.deleteLocalSong(target.id()));
    QVERIFY(!QFileInfo::exists(file));
    QCOMPARE(storedSongs(*env.store).size(), 1);
    QVERIFY(storedSongs(*env.store)[0].id() != target.id());
    QCOMPARE(env.store->getStringList(QStringLiteral("favorite_songs_default")).value(), QStringList{QStringLiteral("other")});
    QVERIFY(QFileInfo::exists(env.musicDir() + QStringLiteral("/b.mp3")));
  }
};

// Written out instead of using Qt Test's main macro because the result of the permission step has
// to reach the test object before the tests run.
int main(int argc, char *argv[]) {
  // Before any thread starts, so that every worker thread inherits it.
  const bool permissionBitsApply = TestSupport::dropPermissionOverride();
  // Has to exist before the tests start, as the awaited tasks need an application object for the
  // event loop that resumes them.
  QCoreApplication app(argc, argv);
  DownloadServiceTest test;
  test.permissionBitsApply = permissionBitsApply;
  return QTest::qExec(&test, argc, argv);
}

#include "download_service_test.moc"
