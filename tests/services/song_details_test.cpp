#include "foundation/crash_log.h"
#include "models/json_form.h"
#include "models/playlist.h"
#include "models/song.h"
#include "services/download_service.h"
#include "services/song_order.h"
#include "services/tag_reader.h"
#include "support/audio_fixtures.h"
#include "support/library_env.h"
#include "support/test_support.h"

#include <QCollator>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTest>

#include <taglib/fileref.h>
#include <taglib/tpropertymap.h>

#include <algorithm>
#include <limits>

using TestSupport::await;
using TestSupport::LibraryEnv;

namespace {

struct Tags {
  QByteArray title;  // UTF-8 unless a row means to give bad bytes
  QString artist;
  QString album;
  QString albumArtist;
  int track = 0;
  int disc = 0;
  int year = 0;
};

TagLib::String tagText(const QString &text) { return TagLib::String(text.toStdString(), TagLib::String::UTF8); }

// Replaces every tag of the file with `tags` (through the format's own tag); false when the
// file could not be written.
bool writeTags(const QString &path, const Tags &tags) {
  const QByteArray name = QFile::encodeName(path);
  TagLib::FileRef file(name.constData());
  if (file.isNull()) return false;
  TagLib::PropertyMap map;
  const auto put = [&](const char *key, const TagLib::String &value) {
    if (!value.isEmpty()) map.replace(key, TagLib::StringList(value));
  };
  put("TITLE", TagLib::String(std::string(tags.title.constData(), size_t(tags.title.size())), TagLib::String::UTF8));
  put("ARTIST", tagText(tags.artist));
  put("ALBUM", tagText(tags.album));
  put("ALBUMARTIST", tagText(tags.albumArtist));
  if (tags.track > 0) put("TRACKNUMBER", tagText(QString::number(tags.track)));
  if (tags.disc > 0) put("DISCNUMBER", tagText(QString::number(tags.disc) + QStringLiteral("/2")));
  if (tags.year > 0) put("DATE", tagText(QString::number(tags.year)));
  file.file()->setProperties(map);
  return file.save();
}

// A tone of the format copied into `folder` as `name`.<extension>, tagged with `tags`.
QString taggedFile(const QString &folder, const QString &extension, const QString &name, const Tags &tags) {
  QString error;
  const QString tone = AudioFixtures::tone(extension, 1.0, QStringLiteral("details"), &error);
  if (tone.isEmpty()) qWarning() << "no" << extension << "fixture:" << error;
  const QString path = QDir(folder).filePath(name + u'.' + extension);
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile::remove(path);
  if (tone.isEmpty() || !QFile::copy(tone, path)) return {};
  QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
  if (!writeTags(path, tags)) return {};
  return path;
}

LocalSong songAt(const QList<LocalSong> &songs, const QString &path) {
  for (const LocalSong &song : songs)
    if (song.path() == path) return song;
  return {};
}

boost::json::array storedEntries(PreferenceStore &store) {
  const auto text = store.getString(QStringLiteral("local_songs_default"));
  return text ? JsonForm::decodeArray(*text) : boost::json::array();
}

const boost::json::object *storedEntry(const boost::json::array &entries, const QString &path) {
  for (const auto &element : entries)
    if (JsonForm::textFormOr(element.as_object(), "path", QString()) == path) return &element.as_object();
  return nullptr;
}

QString crashLogText() {
  QFile file(CrashLog::path());
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

}  // namespace

class SongDetailsTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { QFile::remove(CrashLog::path()); }

  // --- reading the tags during folder sync ---

  void syncReadsTheTags_data() {
    QTest::addColumn<QString>("extension");
    for (const char *extension : {"mp3", "flac", "ogg", "opus", "m4a"}) QTest::newRow(extension) << extension;
  }

  // Two albums that both begin with "01 - Intro" show their own titles, artists and albums;
  // the entry keeps its file-name title, and the length is known.
  void syncReadsTheTags() {
    QFETCH(QString, extension);
    LibraryEnv env;
    DownloadService downloads(env.settings);
    const Tags first{"Intro", QStringLiteral("Ayşe Işık"), QStringLiteral("İlk Albüm"), QStringLiteral("Various"), 1, 1, 2019};
    const Tags second{"Intro (Live)", QStringLiteral("The Band"), QStringLiteral("Second"), {}, 1, 2, 2021};
    const QString a = taggedFile(env.musicDir() + QStringLiteral("/First"), extension, QStringLiteral("01 - Intro"), first);
    const QString b = taggedFile(env.musicDir() + QStringLiteral("/Second"), extension, QStringLiteral("01 - Intro"), second);
    QVERIFY(!a.isEmpty() && !b.isEmpty());
    await(env.settings.setSongDetailsFromTags(true));

    const QList<LocalSong> added = await(downloads.scanFolder());
    QCOMPARE(added.size(), 2);
    const QList<LocalSong> songs = await(env.settings.getLocalSongs());
    const LocalSong songA = songAt(songs, a);
    QCOMPARE(songA.title(), QStringLiteral("Intro"));
    QCOMPARE(songA.artist(), QStringLiteral("Ayşe Işık"));
    QCOMPARE(songA.album(), QStringLiteral("İlk Albüm"));
    QCOMPARE(songA.recordTitle(), QStringLiteral("01 - Intro"));
    QCOMPARE(songA.details()->albumArtist, QStringLiteral("Various"));
    QCOMPARE(songA.details()->track, 1);
    QCOMPARE(songA.details()->disc, 1);
    QCOMPARE(songA.details()->year, 2019);
    QVERIFY2(qAbs(songA.durationMs() - 1000) < 150, qPrintable(QString::number(songA.durationMs())));
    QCOMPARE(Song::fromLocal(songA).duration(), songA.durationMs());
    const LocalSong songB = songAt(songs, b);
    QCOMPARE(songB.title(), QStringLiteral("Intro (Live)"));
    QCOMPARE(songB.details()->disc, 2);

    // The entry keeps the members it always had; the details come after them.
    const boost::json::array entries = storedEntries(*env.store);
    const boost::json::object *entry = storedEntry(entries, a);
    QVERIFY(entry);
    QStringList keys;
    for (const auto &member : *entry) keys.append(QString::fromStdString(std::string(member.key())));
    QCOMPARE(keys, QStringList({"id", "title", "artist", "album", "path", "tags"}));
    QCOMPARE(JsonForm::textFormOr(*entry, "title", QString()), QStringLiteral("01 - Intro"));
    QCOMPARE(JsonForm::textFormOr(*entry, "artist", QString()), QStringLiteral("Cihaz"));

    // Off: the rows show what they showed before; the details stay stored.
    await(env.settings.setSongDetailsFromTags(false));
    const LocalSong hidden = songAt(await(env.settings.getLocalSongs()), a);
    QCOMPARE(hidden.title(), QStringLiteral("01 - Intro"));
    QCOMPARE(hidden.artist(), QStringLiteral("Cihaz"));
    QCOMPARE(hidden.album(), QString());
    QCOMPARE(hidden.durationMs(), 0);
    QCOMPARE(Song::fromLocal(hidden).duration(), 0);
    QVERIFY(hidden.details().has_value());
  }

  // With the setting off (the default) no tag is read and the entries are as they always were.
  void settingOffReadsNoTag() {
    LibraryEnv env;
    DownloadService downloads(env.settings);
    const QString path = taggedFile(env.musicDir(), QStringLiteral("flac"), QStringLiteral("01 - Intro"),
                                    Tags{"Intro", QStringLiteral("Artist")});
    QVERIFY(!path.isEmpty());
    QCOMPARE(await(downloads.scanFolder()).size(), 1);
    const LocalSong song = await(env.settings.getLocalSongs()).value(0);
    QCOMPARE(song.title(), QStringLiteral("01 - Intro"));
    QCOMPARE(song.artist(), QStringLiteral("Cihaz"));
    QVERIFY(!song.details());
    const boost::json::array entries = storedEntries(*env.store);
    QVERIFY(!storedEntry(entries, path)->contains("tags"));
  }

  // Tags that are not fit to show are cleaned or cut; an empty one falls back to the file name.
  void badTagsAreCleaned_data() {
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QByteArray>("title");
    QTest::addColumn<QString>("expectedStart");
    QTest::addColumn<int>("expectedLength");  // -1: any
    QTest::newRow("empty title") << "mp3" << QByteArray() << "01 - Intro" << 10;
    QTest::newRow("embedded NUL (flac)") << "flac" << QByteArray("Intro\0Outro", 11) << "Intro" << -1;
    QTest::newRow("embedded NUL (mp3)") << "mp3" << QByteArray("Intro\0Outro", 11) << "Intro" << -1;
    QTest::newRow("100,000 characters") << "ogg" << QByteArray(100000, 'x') << "xxxx" << int(TagReader::kLongestText);
    QTest::newRow("control characters") << "opus" << QByteArray("A\tB\r\nC\x01") << "A B C" << 5;
  }

  void badTagsAreCleaned() {
    QFETCH(QString, extension);
    QFETCH(QByteArray, title);
    QFETCH(QString, expectedStart);
    QFETCH(int, expectedLength);
    LibraryEnv env;
    DownloadService downloads(env.settings);
    const QString path = taggedFile(env.musicDir(), extension, QStringLiteral("01 - Intro"),
                                    Tags{title, QStringLiteral("Artist")});
    QVERIFY(!path.isEmpty());
    await(env.settings.setSongDetailsFromTags(true));
    await(downloads.scanFolder());
    const QString shown = await(env.settings.getLocalSongs()).value(0).title();
    QVERIFY2(shown.startsWith(expectedStart), qPrintable(shown.left(40)));
    if (expectedLength >= 0) QCOMPARE(shown.size(), expectedLength);
    for (const QChar c : shown)
      QVERIFY2(c.category() != QChar::Other_Control && c != QChar::ReplacementCharacter, qPrintable(shown.left(40)));
    QCOMPARE(shown.trimmed(), shown);
    QCOMPARE(await(env.settings.getLocalSongs()).value(0).artist(), QStringLiteral("Artist"));
  }

  void cleanText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "Işık" << "Işık";
    QTest::newRow("spaces") << "  a \t\n b  " << "a b";
    QTest::newRow("line breaks") << "a\r\nb\tc" << "a b c";
    QTest::newRow("NUL") << QString::fromUtf16(u"a\u0000b", 3) << "ab";
    QTest::newRow("not UTF-8") << QString::fromUtf8("Caf\xe9 \xff\xfe Noir") << "Caf Noir";
    QTest::newRow("lone surrogate") << QString::fromUtf16(u"a\xD800z") << "az";
    QTest::newRow("pair kept") << QString::fromUtf16(u"\U0001F3B5 x") << QString::fromUtf16(u"\U0001F3B5 x");
    QTest::newRow("cut before a pair") << QString(TagReader::kLongestText - 1, u'a') + QString::fromUtf16(u"\U0001F3B5")
                                       << QString(TagReader::kLongestText - 1, u'a');
  }

  void cleanText() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(TagReader::cleanText(text), expected);
  }

  // A file whose tags cannot be read keeps its file-name title, is logged once and is not read
  // again by later syncs while it stays as it is.
  void unreadableFileKeepsItsName() {
    LibraryEnv env;
    DownloadService downloads(env.settings);
    const QString path = QDir(env.musicDir()).filePath(QStringLiteral("Broken Song.m4a"));
    QDir().mkpath(env.musicDir());
    TestSupport::writeFile(path, QByteArray(4096, '\x11'));
    await(env.settings.setSongDetailsFromTags(true));
    await(downloads.scanFolder());
    const LocalSong song = await(env.settings.getLocalSongs()).value(0);
    QCOMPARE(song.title(), QStringLiteral("Broken Song"));
    QCOMPARE(song.artist(), QStringLiteral("Cihaz"));
    QCOMPARE(crashLogText().count(path), 1);
    await(downloads.scanFolder());
    QCOMPARE(crashLogText().count(path), 1);
  }

  // --- reading again ---

  // Nothing changed: the next sync reads no tag and writes nothing. (The file's bytes are
  // made unreadable behind an unchanged size and time: had it been read, its details would go.)
  void resyncReadsNothingWhenNothingChanged() {
    LibraryEnv env;
    DownloadService downloads(env.settings);
    const QString path = taggedFile(env.musicDir(), QStringLiteral("mp3"), QStringLiteral("a"),
                                    Tags{"Tagged", QStringLiteral("Artist")});
    QVERIFY(!path.isEmpty());
    await(env.settings.setSongDetailsFromTags(true));
    await(downloads.scanFolder());
    const QString before = *env.store->getString(QStringLiteral("local_songs_default"));

    const QDateTime modified = QFileInfo(path).lastModified();
    const qint64 size = QFileInfo(path).size();
    TestSupport::writeFile(path, QByteArray(size, '\x11'));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
    file.close();

    await(downloads.scanFolder());
    QCOMPARE(*env.store->getString(QStringLiteral("local_songs_default")), before);
    QCOMPARE(await(env.settings.getLocalSongs()).value(0).title(), QStringLiteral("Tagged"));
  }

  // Tags edited after the first sync are read again; so are the tags of an entry stored
  // before details existed.
  void changedOrOlderEntriesAreReadAgain() {
    LibraryEnv env;
    DownloadService downloads(env.settings);
    const QString edited = taggedFile(env.musicDir(), QStringLiteral("ogg"), QStringLiteral("edited"),
                                      Tags{"Old Title", QStringLiteral("Artist")});
    const QString older = taggedFile(env.musicDir(), QStringLiteral("m4a"), QStringLiteral("older"),
                                     Tags{"Older Title", QStringLiteral("Someone"), QStringLiteral("Record"), {}, 7});
    QVERIFY(!edited.isEmpty() && !older.isEmpty());
    // An entry as it was stored before details existed.
    await(env.settings.addLocalSong(LocalSong(QStringLiteral("local_1_0_x"), QStringLiteral("older"),
                                              QStringLiteral("Cihaz"), QString(), older)));
    await(env.settings.setSongDetailsFromTags(true));
    await(downloads.scanFolder());
    QCOMPARE(songAt(await(env.settings.getLocalSongs()), older).title(), QStringLiteral("Older Title"));
    QCOMPARE(songAt(await(env.settings.getLocalSongs()), older).id(), QStringLiteral("local_1_0_x"));
    QCOMPARE(songAt(await(env.settings.getLocalSongs()), edited).title(), QStringLiteral("Old Title"));

    QVERIFY(writeTags(edited, Tags{"New Title", QStringLiteral("Artist")}));
    // The edit's time, as an editor leaves it (a clock tick later than the first write).
    QFile file(edited);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(2), QFileDevice::FileModificationTime));
    file.close();
    await(downloads.scanFolder());
    QCOMPARE(songAt(await(env.settings.getLocalSongs()), edited).title(), QStringLiteral("New Title"));
  }

  // --- stored forms ---

  // An entry with details read by the record form of before details (only the five members
  // are looked at) is the same song; an entry without details reads as a song without them.
  void storedFormsReadBothWays() {
    const QString withDetails = QStringLiteral(
        R"({"id":"local_1","title":"01 - Intro","artist":"Cihaz","album":"","path":"/m/a.mp3",)"
        R"("tags":{"title":"Intro","artist":"X","track":3,"length":61000,"size":10,"modified":5}})");
    const LocalSong song = LocalSong::fromJson(JsonForm::decodeObject(withDetails));
    QCOMPARE(song.recordTitle(), QStringLiteral("01 - Intro"));
    QCOMPARE(song.title(), QStringLiteral("01 - Intro"));  // hidden unless shown
    QCOMPARE(song.showingDetails().title(), QStringLiteral("Intro"));
    QCOMPARE(song.showingDetails().album(), QString());    // an empty tag falls back
    QCOMPARE(song.showingDetails().durationMs(), 61000);
    QCOMPARE(JsonForm::serialize(song.toJson()), withDetails);  // written back unchanged

    const QString before = QStringLiteral(R"({"id":"local_1","title":"a","artist":"Cihaz","album":"","path":"/m/a.mp3"})");
    const LocalSong old = LocalSong::fromJson(JsonForm::decodeObject(before));
    QVERIFY(!old.details());
    QCOMPARE(old.showingDetails().title(), QStringLiteral("a"));
    QCOMPARE(JsonForm::serialize(old.toJson()), before);

    // Details of a wrong kind are no details; the song itself still reads.
    const LocalSong odd = LocalSong::fromJson(JsonForm::decodeObject(
        QStringLiteral(R"({"id":"x","title":"a","path":"/m/a.mp3","tags":"nonsense"})")));
    QVERIFY(!odd.details());
    QCOMPARE(odd.title(), QStringLiteral("a"));
  }

  // The library's upkeep (clean-up, path rewrite after the folder moved) keeps the details.
  void upkeepKeepsTheDetails() {
    LibraryEnv env;
    DownloadService downloads(env.settings);
    const QString path = taggedFile(env.musicDir(), QStringLiteral("flac"), QStringLiteral("kept"),
                                    Tags{"Kept", QStringLiteral("Artist")});
    QVERIFY(!path.isEmpty());
    await(env.settings.setSongDetailsFromTags(true));
    await(downloads.scanFolder());
    await(env.settings.cleanupLibrary());
    const QString moved = env.path(QStringLiteral("moved"));
    QVERIFY(QDir().rename(env.musicDir(), moved));
    await(env.settings.migrateStoredPaths(env.musicDir(), moved));
    const LocalSong song = await(env.settings.getLocalSongs()).value(0);
    QCOMPARE(song.path(), moved + QStringLiteral("/kept.flac"));
    QCOMPARE(song.title(), QStringLiteral("Kept"));
  }

  // Another songs folder and back: the first folder's entries stay under their ids while the
  // other folder is in use, so the sync after "Use default" makes no new song, and the likes,
  // playlist entries and details of those songs are as they were. No file moves.
  void anotherFolderAndBackKeepsTheIds_data() {
    QTest::addColumn<bool>("tags");
    QTest::newRow("song details from tags") << true;
    QTest::newRow("file names") << false;
  }
  void anotherFolderAndBackKeepsTheIds() {
    QFETCH(bool, tags);
    LibraryEnv env;
    DownloadService downloads(env.settings);
    const QString liked = taggedFile(env.musicDir() + QStringLiteral("/Album"), QStringLiteral("mp3"), QStringLiteral("a"),
                                     Tags{"Liked", QStringLiteral("Artist")});
    const QString listed = taggedFile(env.musicDir(), QStringLiteral("flac"), QStringLiteral("b"), Tags{"Listed"});
    const QString other = env.path(QStringLiteral("nas/music"));
    const QString far = taggedFile(other, QStringLiteral("ogg"), QStringLiteral("c"), Tags{"Far"});
    QVERIFY(!liked.isEmpty() && !listed.isEmpty() && !far.isEmpty());
    await(env.settings.setSongDetailsFromTags(tags));
    QCOMPARE(await(downloads.scanFolder()).size(), 2);
    const QList<LocalSong> first = await(env.settings.getLocalSongs());
    const QString likedId = songAt(first, liked).id();
    const QString listedId = songAt(first, listed).id();
    await(env.settings.setFavorite(likedId, true));
    const Playlist playlist = await(env.settings.createPlaylist(QStringLiteral("Mix")));
    await(env.settings.addSongToPlaylist(playlist.id(), listedId));

    await(env.settings.setMusicDirectory(other));
    QCOMPARE(await(downloads.scanFolder()).size(), 1);
    QCOMPARE(await(downloads.inSongsFolder(await(env.settings.getLocalSongs()))).size(), 1);
    await(env.settings.clearMusicDirectory());
    QVERIFY(await(downloads.scanFolder()).isEmpty());

    const QList<LocalSong> back = await(downloads.inSongsFolder(await(env.settings.getLocalSongs())));
    QCOMPARE(back.size(), 2);
    QCOMPARE(songAt(back, liked).id(), likedId);
    QCOMPARE(songAt(back, listed).id(), listedId);
    QCOMPARE(songAt(back, liked).title(), tags ? QStringLiteral("Liked") : QStringLiteral("a"));
    QVERIFY(await(env.settings.getFavoriteIdsSet()).contains(likedId));
    QCOMPARE(await(env.settings.getPlaylists()).value(0).songIds(), QStringList{listedId});
    for (const QString &path : {liked, listed, far}) QVERIFY2(QFile::exists(path), qPrintable(path));
  }

  // --- orders ---

  void sortOrders_data() {
    QTest::addColumn<QString>("order");
    QTest::addColumn<bool>("english");
    QTest::addColumn<QStringList>("expectedIds");
    // Songs (id: title / artist / album / disc / track):
    //   a: Zeki / The Beatles / Abbey / 1 / 2
    //   b: iz / Işık / Abbey / 1 / 1
    //   c: Işık / İpek / Zero / - / -
    //   d: ılık / Can / Abbey / 2 / 1
    //   e: Çağ / Ömer / (none) / - / -
    //   f: Can / beatles / Abbey / 1 / -
    QTest::newRow("added") << "added" << false << QStringList{"a", "b", "c", "d", "e", "f"};
    QTest::newRow("title, Turkish") << "title" << false << QStringList{"f", "e", "d", "c", "b", "a"};
    QTest::newRow("artist, Turkish: no article") << "artist" << false << QStringList{"f", "d", "b", "c", "e", "a"};
    QTest::newRow("artist, English: The passed over") << "artist" << true << QStringList{"a", "f", "d", "c", "b", "e"};
    QTest::newRow("album: disc, track, missing last") << "album" << false << QStringList{"b", "a", "f", "d", "c", "e"};
  }

  void sortOrders() {
    QFETCH(QString, order);
    QFETCH(bool, english);
    QFETCH(QStringList, expectedIds);
    const auto song = [](const char *id, const char *title, const char *artist, const char *album, int disc, int track) {
      SongDetails details;
      details.title = QString::fromUtf8(title);
      details.artist = QString::fromUtf8(artist);
      details.album = QString::fromUtf8(album);
      details.disc = disc;
      details.track = track;
      return LocalSong(QString::fromUtf8(id), QStringLiteral("file"), QStringLiteral("Cihaz"), QString(),
                       QStringLiteral("/m/") + id)
          .withDetails(details)
          .showingDetails();
    };
    const QList<LocalSong> songs{song("a", "Zeki", "The Beatles", "Abbey", 1, 2), song("b", "iz", "Işık", "Abbey", 1, 1),
                                 song("c", "Işık", "İpek", "Zero", 0, 0),         song("d", "ılık", "Can", "Abbey", 2, 1),
                                 song("e", "Çağ", "Ömer", "", 0, 0),              song("f", "Can", "beatles", "Abbey", 1, 0)};
    QStringList ids;
    for (const LocalSong &sorted : SongOrder::sorted(songs, order, english)) ids.append(sorted.id());
    QCOMPARE(ids, expectedIds);
  }

  // A long list (long enough to be sorted in parts on several threads) with many ties: names
  // that differ only in case or accent (one rank), songs alike in every compared field (stored
  // order), missing titles, albums, discs and tracks. Its order is the one a plain stable sort
  // gives by comparing the songs' texts one pair at a time.
  void longListsSortAsOnePairAtATime_data() {
    QTest::addColumn<QString>("order");
    QTest::addColumn<bool>("english");
    for (const char *order : {"title", "artist", "album"}) {
      QTest::addRow("%s, English", order) << QString::fromLatin1(order) << true;
      QTest::addRow("%s, Turkish", order) << QString::fromLatin1(order) << false;
    }
  }
  void longListsSortAsOnePairAtATime() {
    QFETCH(QString, order);
    QFETCH(bool, english);
    static const char *const names[] = {"ılık", "Ilık", "İpek", "ipek", "IPEK", "iz", "Iz", "Çağ", "cag",
                                        "The Sun", "the sun", "Sun", "sun", "Şarkı 2", "şarkı 10", "Güz", ""};
    constexpr int kNames = int(std::size(names));
    QRandomGenerator random(7);
    const auto name = [&] { return QString::fromUtf8(names[random.bounded(kNames)]); };
    QList<LocalSong> songs;
    for (int i = 0; i < 12000; ++i) {
      SongDetails details;
      details.title = name();
      details.artist = name();
      details.album = name();
      details.disc = random.bounded(3);   // 0: unknown
      details.track = random.bounded(4);  // 0: unknown
      songs.append(LocalSong(QStringLiteral("s%1").arg(i), QStringLiteral("file"), QString(), QString(), QString())
                       .withDetails(details)
                       .showingDetails());
    }

    QCollator collator(QLocale(english ? QLocale::English : QLocale::Turkish));
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    const auto texts = [&](const QString &a, const QString &b) {
      if (a.isEmpty() || b.isEmpty()) return int(a.isEmpty()) - int(b.isEmpty());  // empty last
      return collator.compare(a, b);
    };
    const auto numbers = [](int a, int b) {
      const auto last = [](int n) { return n > 0 ? n : std::numeric_limits<int>::max(); };
      return last(a) < last(b) ? -1 : (last(a) > last(b) ? 1 : 0);
    };
    const auto compare = [&](const LocalSong &a, const LocalSong &b) {
      const QString artistA = SongOrder::artistSortText(a.artist(), english);
      const QString artistB = SongOrder::artistSortText(b.artist(), english);
      if (order == QLatin1String("title")) {
        if (const int c = texts(a.title(), b.title())) return c;
        return texts(artistA, artistB);
      }
      if (order == QLatin1String("artist"))
        if (const int c = texts(artistA, artistB)) return c;
      if (const int c = texts(a.album(), b.album())) return c;
      if (const int c = numbers(a.details()->disc, b.details()->disc)) return c;
      if (const int c = numbers(a.details()->track, b.details()->track)) return c;
      return texts(a.title(), b.title());
    };
    QList<LocalSong> expected = songs;
    std::stable_sort(expected.begin(), expected.end(),
                     [&](const LocalSong &a, const LocalSong &b) { return compare(a, b) < 0; });

    const QList<LocalSong> sorted = SongOrder::sorted(songs, order, english);
    QCOMPARE(sorted.size(), expected.size());
    for (qsizetype i = 0; i < sorted.size(); ++i)
      QVERIFY2(sorted[i].id() == expected[i].id(),
               qPrintable(QStringLiteral("row %1: %2 (%3 / %4 / %5), expected %6 (%7 / %8 / %9)")
                              .arg(i)
                              .arg(sorted[i].id(), sorted[i].title(), sorted[i].artist(), sorted[i].album(),
                                   expected[i].id(), expected[i].title(), expected[i].artist(), expected[i].album())));
  }
};

QTEST_GUILESS_MAIN(SongDetailsTest)
#include "song_details_test.moc"
