/*
 * Checks reading, writing and importing of M3U playlists, from raw bytes up to playlists stored in
 * a library. The first tests call M3uPlaylist directly with bytes, songs and paths. The later ones
 * run PlaylistImport over a ScreenEnv and read the outcome back through env.settings. Where an
 * import should meet known songs, the songs folder is filled and scanned first, because the
 * expected counts rely on that. A slot ending in _data supplies the rows for the slot of the same
 * name without that ending.
 */
#include "foundation/errors.h"
#include "services/locale_controller.h"
#include "services/m3u_playlist.h"
#include "services/playlist_import.h"
#include "support/screen_env.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using M3uPlaylist::Entry;
using TestSupport::await;
using TestSupport::ScreenEnv;

namespace {

// A file that cannot be opened gives the same empty array as an empty file, so comparing with
// expected text also fails when the file is missing.
QByteArray readAll(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The titles of a playlist's playable songs, in order.
QStringList titlesOf(ScreenEnv &env, const QString &playlistId) {
  // Nothing is sorted here: the list keeps the order in which the playlist resolves, and the tests
  // compare that order.
  QStringList titles;
  for (const Song &song : await(env.settings.resolvePlaylistToSongs(playlistId))) titles.append(song.title());
  return titles;
}

// Gives the first playlist of that name, or nullopt, so callers check the result before they
// dereference it.
std::optional<Playlist> playlistNamed(ScreenEnv &env, const QString &name) {
  for (const Playlist &playlist : await(env.settings.getPlaylists()))
    if (playlist.name() == name) return playlist;
  return std::nullopt;
}

}  // namespace

// The class has no fields. Each slot that needs files or a library makes its own temporary one, so
// a test or a single row can run alone.
class M3uPlaylistTest : public QObject {
  Q_OBJECT

 private slots:
  // --- the file form ---------------------------------------------------------------------

  void parse_data() {
    // The three expected lists run in parallel: index 0 of each describes the first entry. An
    // entry with no #EXTINF line before it has an empty title and -1 seconds.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("utf8Only");
    QTest::addColumn<QStringList>("locations");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QList<int>>("seconds");
    // Relative paths are joined to the base folder and cleaned, so ../c.ogg under /base becomes
    // /c.ogg, while an absolute path stays as it is.
    QTest::newRow("relative and absolute paths")
        << QByteArray("a.mp3\nsub/b.flac\n../c.ogg\n/abs/d.mp3\n") << false
        << QStringList{"/base/a.mp3", "/base/sub/b.flac", "/c.ogg", "/abs/d.mp3"} << QStringList{"", "", "", ""}
        << QList<int>{-1, -1, -1, -1};
    // The carriage returns must not end up in a title or path. The blank line and the note give no
    // entry, and the second #EXTINF still belongs to b.mp3. A written length of -1 reads the same
    // as no length.
    QTest::newRow("extended, CRLF, comments and blank lines")
        << QByteArray("#EXTM3U\r\n#EXTINF:123,Artist - Title\r\na.mp3\r\n\r\n# a note\r\n#EXTINF:-1,Next\r\nb.mp3\r\n")
        << false << QStringList{"/base/a.mp3", "/base/b.mp3"} << QStringList{"Artist - Title", "Next"}
        << QList<int>{123, -1};
    // The three mark bytes have to go before lines are examined: left in, the first line would no
    // longer begin with # and would look like a location.
    QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF#EXTM3U\n#EXTINF:5,T\nx.mp3\n") << true
                                     << QStringList{"/base/x.mp3"} << QStringList{"T"} << QList<int>{5};
    // Byte E9 followed by a line end or a dot is not valid UTF-8, so with utf8Only false the text
    // is read as Latin-1, where E9 is é.
    QTest::newRow("Latin-1 .m3u") << QByteArray("#EXTINF:1,Caf\xE9\ncaf\xE9.mp3\n") << false
                                  << QStringList{QString::fromUtf8("/base/café.mp3")}
                                  << QStringList{QString::fromUtf8("Café")} << QList<int>{1};
    // The same flag with valid UTF-8 bytes gives UTF-8 text. The letter a is written as \x61
    // because a plain a is a hex digit and would become part of the \x9F escape.
    QTest::newRow("UTF-8 .m3u") << QByteArray("\xC5\x9F\x61rk\xC4\xB1.mp3\n") << false
                                << QStringList{QString::fromUtf8("/base/şarkı.mp3")} << QStringList{""}
                                << QList<int>{-1};
    // A title serves only the next location, so Radio does not spread to the second address. The
    // scheme is recognised in either case and the address kept as written; a file address becomes
    // a local path with %20 decoded to a space.
    QTest::newRow("streams and file addresses")
        << QByteArray("#EXTINF:0,Radio\nhttps://radio.example/live\nHTTP://x.example/a.mp3\nfile:///m/a%20b.mp3\n")
        << true << QStringList{"https://radio.example/live", "HTTP://x.example/a.mp3", "/m/a b.mp3"}
        << QStringList{"Radio", "", ""} << QList<int>{0, -1, -1};
    // The length ends at the space and the title starts after the comma, so this line gives 42 and
    // Name, and the attribute is dropped.
    QTest::newRow("attributes after the length")
        << QByteArray("#EXTINF:42 tvg-id=\"x\",Name\na.mp3\n") << true << QStringList{"/base/a.mp3"}
        << QStringList{"Name"} << QList<int>{42};
    // No bytes at all is valid input: it gives no entries and throws nothing.
    QTest::newRow("empty file") << QByteArray() << false << QStringList{} << QStringList{} << QList<int>{};
  }
  void parse() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, utf8Only);
    QFETCH(QStringList, locations);
    QFETCH(QStringList, titles);
    QFETCH(QList<int>, seconds);
    // The test makes no /base folder; the expected paths follow from the text alone.
    const QList<Entry> entries = M3uPlaylist::parse(bytes, utf8Only, QStringLiteral("/base"));
    QStringList gotLocations, gotTitles;
    QList<int> gotSeconds;
    for (const Entry &entry : entries) {
      gotLocations.append(entry.location);
      gotTitles.append(entry.title);
      gotSeconds.append(entry.seconds);
      // The flag needs no column of its own: resolved local paths in the rows begin with a slash,
      // so the http prefix tells streams apart.
      QCOMPARE(entry.stream, entry.location.startsWith(QLatin1String("http"), Qt::CaseInsensitive));
    }
    QCOMPARE(gotLocations, locations);
    QCOMPARE(gotTitles, titles);
    QCOMPARE(gotSeconds, seconds);
  }

  void binaryAndHugeFilesAreRefused() {
    // The explicit length of 9 (six bytes of text, then three more) keeps the zero byte. Built
    // from the pointer alone, the array would end before it and hold a valid one-line playlist.
    QVERIFY_THROWS_EXCEPTION(DecodeError, M3uPlaylist::parse(QByteArray("a.mp3\n\0\x01\x02", 9), false, "/"));
    QTemporaryDir dir;
    QFile huge(dir.filePath(QStringLiteral("huge.m3u")));
    QVERIFY(huge.open(QIODevice::WriteOnly));
    // One byte over the limit is already too much.
    QVERIFY(huge.resize(M3uPlaylist::kMaxFileBytes + 1));  // sparse: quick to make
    huge.close();
    QVERIFY_THROWS_EXCEPTION(VirelError, M3uPlaylist::readFile(huge.fileName()));
    QVERIFY_THROWS_EXCEPTION(VirelError, M3uPlaylist::readFile(dir.filePath(QStringLiteral("none.m3u"))));
  }

  void writeFormsLinesAndLocations() {
    const QList<Song> songs{
        Song("1", "Title", "Artist", "", 61400, std::nullopt, "/music/sub/a.mp3", "/music/sub/a.mp3"),
        Song("2", QString::fromUtf8("Şarkı"), "", "", 0, std::nullopt, "/elsewhere/b.flac", "/elsewhere/b.flac"),
        Song("3", "Live", "Radio", "", 0, std::nullopt, "https://radio.example/live", "https://radio.example/live")};
    // The fifth Song argument is in milliseconds: 61400 is written as 61 whole seconds, and 0, an
    // unknown length, as -1. Without an artist the title stands alone. Paths are written relative
    // to the given folder, with ../ when the file lies outside it, and a stream keeps its address.
    QCOMPARE(QString::fromUtf8(M3uPlaylist::write(songs, QStringLiteral("/music"))),
             QString::fromUtf8("#EXTM3U\n"
                               "#EXTINF:61,Artist - Title\nsub/a.mp3\n"
                               "#EXTINF:-1,Şarkı\n../elsewhere/b.flac\n"
                               "#EXTINF:-1,Radio - Live\nhttps://radio.example/live\n"));
  }

  void writeFileReplacesWholeOrLeavesNothing() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("mix.m3u8"));
    // The old content is far longer than the new playlist, so a tail left over from it would show
    // in the comparison below.
    QVERIFY(TestSupport::writeFile(path, QByteArray(10000, 'x')));
    const QList<Song> one{Song("1", "T", "A", "", 1000, std::nullopt, dir.filePath("a.mp3"), dir.filePath("a.mp3"))};
    M3uPlaylist::writeFile(path, one);
    QCOMPARE(readAll(path), QByteArray("#EXTM3U\n#EXTINF:1,A - T\na.mp3\n"));
    // A folder that is not there: an error, and no file (nor a temporary one) anywhere.
    const QString missing = dir.filePath(QStringLiteral("gone/mix.m3u8"));
    // The folder is not created on demand; the export fails instead.
    QVERIFY_THROWS_EXCEPTION(VirelError, M3uPlaylist::writeFile(missing, one));
    QVERIFY(!QFile::exists(missing));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"mix.m3u8"});
  }

  // --- importing into the library --------------------------------------------------------

  void importFile_data() {
    // `%1` stands for the songs folder; the songs a.mp3, b.mp3 and c.mp3 lie in it.
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("bytes");
    // The number of titles is also the expected count of added songs.
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<int>("notFound");
    // Missing files are counted, here gone.mp3 and x.mp3, and do not stop the songs around them
    // from being imported in order.
    QTest::newRow("missing entries") << "mix.m3u" << QByteArray("%1/a.mp3\n%1/gone.mp3\n%1/c.mp3\n/nowhere/x.mp3\n")
                                     << QStringList{"a", "c"} << 2;
    QTest::newRow("relative paths") << "mix.m3u" << QByteArray("music/b.mp3\n./music/a.mp3\n") << QStringList{"b", "a"}
                                    << 0;
    // The song is matched by its path, so its title is the library's c and not the x - y of the
    // #EXTINF line.
    QTest::newRow("CRLF and extended") << "mix.m3u8" << QByteArray("#EXTM3U\r\n#EXTINF:3,x - y\r\n%1/c.mp3\r\n")
                                       << QStringList{"c"} << 0;
    QTest::newRow("byte order mark") << "mix.m3u8" << QByteArray("\xEF\xBB\xBF%1/b.mp3\n") << QStringList{"b"} << 0;
    QTest::newRow("Latin-1 name") << "mix.m3u" << QByteArray("%1/caf\xE9.mp3\n%1/a.mp3\n")
                                  << QStringList{QString::fromUtf8("café"), "a"} << 0;
    // A stream has no file to look for, yet it counts as added. Its #EXTINF text is split into
    // artist and title, which leaves Live as the title.
    QTest::newRow("a stream") << "mix.m3u" << QByteArray("#EXTINF:-1,Radio - Live\nhttp://radio.example/live\n%1/a.mp3\n")
                              << QStringList{"Live", "a"} << 0;
    // Both lines lead to one file. It is added once, and the repeat does not count as not found.
    QTest::newRow("the same song twice") << "mix.m3u" << QByteArray("%1/a.mp3\nmusic/a.mp3\n") << QStringList{"a"} << 0;
    // The file exists but is no song, so it counts as not found. The import still succeeds and
    // makes an empty playlist.
    QTest::newRow("a file that is not audio") << "mix.m3u" << QByteArray("%1/notes.txt\n") << QStringList{} << 1;
  }
  void importFile() {
    QFETCH(QString, fileName);
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, titles);
    QFETCH(int, notFound);
    ScreenEnv env;
    for (const char *name : {"a.mp3", "b.mp3", "c.mp3", "notes.txt"}) env.addFile(QString::fromLatin1(name));
    env.addFile(QString::fromUtf8("café.mp3"));
    env.scan();
    // Counted after the scan, so a difference at the end can only come from the import.
    const qsizetype songsBefore = await(env.settings.getLocalSongs()).size();
    // The playlist file lies beside the songs folder, so "music/…" is relative to it.
    const QString path = env.path(fileName);
    // The temporary folder is not known when the rows are built, so its path is filled in here.
    QVERIFY(TestSupport::writeFile(path, bytes.replace("%1", QDir(env.musicDir()).absolutePath().toUtf8())));

    PlaylistImport import(env.downloads);
    const PlaylistImport::Result result = await(import.importFile(path));
    QCOMPARE(result.failure, PlaylistImport::Result::Failure::None);
    // The playlist is named after the file without its extension: mix.m3u8 gives mix.
    QCOMPARE(result.name, QStringLiteral("mix"));
    QCOMPARE(result.added, int(titles.size()));
    QCOMPARE(result.notFound, notFound);
    const std::optional<Playlist> playlist = playlistNamed(env, QStringLiteral("mix"));
    QVERIFY(playlist);
    QCOMPARE(titlesOf(env, playlist->id()), titles);
    QCOMPARE(await(env.settings.getLocalSongs()).size(), songsBefore);  // songs of the library are not copied
  }

  void filesOutsideTheSongsFolderAreCopiedAndLinksResolved() {
    ScreenEnv env;
    env.addFile(QStringLiteral("a.mp3"));
    env.scan();
    QTemporaryDir outside;
    // The content is only the marker that opens a FLAC file, so the title far has to come from the
    // file name.
    QVERIFY(TestSupport::writeFile(outside.filePath(QStringLiteral("far.flac")), "fLaC"));
    // A link to a song of the library names that song.
    QVERIFY(QFile::link(QDir(env.musicDir()).filePath(QStringLiteral("a.mp3")), outside.filePath("link.mp3")));
    const QString path = outside.filePath(QStringLiteral("Road Trip.m3u8"));
    QVERIFY(TestSupport::writeFile(path, "far.flac\nlink.mp3\nfar.flac\n"));

    PlaylistImport import(env.downloads);
    const PlaylistImport::Result result = await(import.importFile(path));
    // Three lines give two songs: far.flac counts once although it is listed twice, and the link
    // counts as a.mp3.
    QCOMPARE(result.added, 2);
    QCOMPARE(result.notFound, 0);
    const std::optional<Playlist> playlist = playlistNamed(env, QStringLiteral("Road Trip"));
    QVERIFY(playlist);
    QCOMPARE(titlesOf(env, playlist->id()), (QStringList{"far", "a"}));
    const QList<LocalSong> songs = await(env.settings.getLocalSongs());
    QCOMPARE(songs.size(), 2);  // far.flac copied once; the link added nothing
    for (const LocalSong &song : songs) QVERIFY2(song.path().startsWith(env.musicDir()), qPrintable(song.path()));
  }

  void refusedFilesMakeNoPlaylist_data() {
    QTest::addColumn<QByteArray>("bytes");
    // A size of 0 leaves the file as written; a larger one grows it to that many bytes.
    QTest::addColumn<qint64>("size");
    QTest::addColumn<int>("failure");
    QTest::newRow("binary") << QByteArray("ID3\0\0\x01\x02", 7) << qint64(0)
                            << int(PlaylistImport::Result::Failure::NotAPlaylist);
    // The grown file is filled with zero bytes, so expecting TooLarge and not NotAPlaylist shows
    // that the size is judged before the content.
    QTest::newRow("huge") << QByteArray() << qint64(M3uPlaylist::kMaxFileBytes + 10)
                          << int(PlaylistImport::Result::Failure::TooLarge);
  }
  void refusedFilesMakeNoPlaylist() {
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, size);
    QFETCH(int, failure);
    ScreenEnv env;
    const QString path = env.path(QStringLiteral("bad.m3u"));
    QVERIFY(TestSupport::writeFile(path, bytes));
    if (size > 0) QVERIFY(QFile::resize(path, size));
    PlaylistImport import(env.downloads);
    const PlaylistImport::Result result = await(import.importFile(path));
    QCOMPARE(int(result.failure), failure);
    QVERIFY(await(env.settings.getPlaylists()).isEmpty());
    LocaleController locale;
    // The message receives no path, so the result has to carry the file's name even when the
    // import failed.
    QVERIFY(PlaylistImport::message(result, locale).contains(QStringLiteral("bad")));
  }

  void exportThenImportGivesTheSameSongsInOrder() {
    ScreenEnv env;
    for (const char *name : {"one.mp3", "two.mp3", "three.mp3"}) env.addFile(QString::fromLatin1(name));
    env.scan();
    const Playlist mix = await(env.settings.createPlaylist(QStringLiteral("Mix")));
    const Song radio("yt_1", "Live", "Radio", "", 0, std::nullopt, "https://radio.example/live",
                     "https://radio.example/live");
    // The scan cannot find a stream, so its details are saved here; the playlist then has
    // something to resolve its id to.
    await(env.settings.saveStreamedMeta(radio));
    // This order is neither that of the titles nor that in which the files were added, so a sorted
    // result would be noticed.
    QStringList ids{env.songTitled("three").id(), radio.id(), env.songTitled("one").id(), env.songTitled("two").id()};
    await(env.settings.addSongsToPlaylist(mix.id(), ids));
    const QList<Song> songs = await(env.settings.resolvePlaylistToSongs(mix.id()));
    QCOMPARE(songs.size(), 4);

    QTemporaryDir out;
    // The new name keeps the imported playlist apart from Mix, which is still in the library. The
    // song files lie outside this folder, so their lines must lead back to them from here.
    const QString path = out.filePath(QStringLiteral("Mix copy.m3u8"));
    M3uPlaylist::writeFile(path, songs);
    PlaylistImport import(env.downloads);
    const PlaylistImport::Result result = await(import.importFile(path));
    QCOMPARE(result.added, 4);
    QCOMPARE(result.notFound, 0);
    const std::optional<Playlist> copy = playlistNamed(env, QStringLiteral("Mix copy"));
    QVERIFY(copy);
    // Ids are stricter than titles: the stream must come back as yt_1, although the file holds
    // only its address, artist and title.
    QCOMPARE(copy->songIds(), ids);
    QCOMPARE(await(env.settings.getLocalSongs()).size(), 3);
  }
};

// The class is declared in a .cpp file, so the code that moc generates for it has to be included
// below, after the class.
QTEST_MAIN(M3uPlaylistTest)
#include "m3u_playlist_test.moc"
