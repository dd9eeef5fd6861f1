/*
 * Drives the settings service over a fresh preference store and a temporary folder, and checks
 * both its answers and the text it leaves in the store. Fixtures are mostly written straight to
 * the store, which allows duplicates, dead entries and damaged values that the service's own
 * methods would not produce. The keys end in a profile id, so a test picks a profile by changing
 * "active_profile". The tests move from single values and playlists through the song library and
 * the lookup of songs by id to the clean-up and path rewrites, which work across profiles. A
 * recurring rule is that a value that cannot be decoded is set aside before it is replaced.
 */
#include "foundation/crash_log.h"
#include "models/json_form.h"
#include "foundation/errors.h"
#include "services/preference_store.h"
#include "services/settings_service.h"
#include "services/task_wait.h"
#include "support/test_support.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <memory>

namespace json = boost::json;

namespace {

// Runs a task to its end and hands back its result or its exception.
template <typename T>
T await(QCoro::Task<T> task) {
  return waitForTask(std::move(task));
}

// Keeps order and duplicates, so comparing id lists also checks in which order songs are listed
// and how often.
QStringList idsOf(const QList<Song> &songs) {
  QStringList ids;
  for (const Song &song : songs) ids.append(song.id());
  return ids;
}

QStringList idsOf(const QList<LocalSong> &songs) {
  QStringList ids;
  for (const LocalSong &song : songs) ids.append(song.id());
  return ids;
}

// "a,b,c" -> {"a","b","c"}; "" -> {}.
QStringList list(const QString &commaSeparated) {
  // Splitting an empty text would give a list holding one empty id, hence the separate case.
  return commaSeparated.isEmpty() ? QStringList() : commaSeparated.split(u',');
}

}  // namespace

class SettingsServiceTest : public QObject {
  Q_OBJECT

 private:
  // The service works on the store, and the store's file lies in the folder. init() builds the
  // three in that order and cleanup() takes them down in reverse.
  QTemporaryDir *m_dir = nullptr;
  std::unique_ptr<PreferenceStore> m_store;
  std::unique_ptr<SettingsService> m_settings;

  PreferenceStore &store() { return *m_store; }
  SettingsService &settings() { return *m_settings; }

  // A real (empty) file under the temporary folder; answers its path.
  QString makeFile(const QString &relative) {
    // Extension, letter case and subfolder come from the relative path. The content does not
    // matter, since the tests look at a file's name and presence.
    const QString path = m_dir->filePath(relative);
    TestSupport::writeFile(path);
    return path;
  }

  // The title is "T " plus the id, which lets a test tell the entry's own title from one taken
  // from tags. The path goes in exactly as given, so padded, backslashed or empty paths are
  // possible.
  static json::object entry(const QString &id, const QString &path) {
    return LocalSong(id, QStringLiteral("T ") + id, QStringLiteral("A"), QStringLiteral("B"), path).toJson();
  }

  // Writes the list past the service, which would replace an entry with the same id or path. Lists
  // with duplicates can be set up only this way.
  void setLibrary(const QString &profile, const QList<json::object> &entries) {
    json::array array;
    for (const auto &e : entries) array.emplace_back(e);
    store().setString(QStringLiteral("local_songs_") + profile, JsonForm::serialize(array));
  }

  // A library of existing files, one per id: "<id>.mp3".
  void setLibraryOfFiles(const QString &profile, const QStringList &ids) {
    // The files are created along with the entries; without them the entries would count as dead
    // and would not be listed.
    QList<json::object> entries;
    for (const QString &id : ids) entries.append(entry(id, makeFile(id + QStringLiteral(".mp3"))));
    setLibrary(profile, entries);
  }

  // Streamed details are stored as one object keyed by song id, so an id given twice would still
  // make one member.
  void setStreamed(const QString &profile, const QStringList &ids) {
    json::object object;
    for (const QString &id : ids) {
      const QByteArray key = id.toUtf8();
      // The view points into the byte array, which has to stay alive until the member has been
      // created.
      object[std::string_view(key.constData(), size_t(key.size()))] =
          Song(id, QStringLiteral("S ") + id, QStringLiteral("A"), QString(), 1000, std::nullopt,
               QStringLiteral("http://127.0.0.1:3000/stream/") + id, QString())
              .toMeta();
    }
    store().setString(QStringLiteral("streamed_songs_meta_") + profile, JsonForm::serialize(object));
  }

  // Playlists get the ids pl_1, pl_2 and so on by position, which is how later tests can ask for
  // "pl_1" without reading it back.
  void setPlaylists(const QString &profile, const QList<QStringList> &songIdLists) {
    json::array array;
    int n = 0;
    for (const QStringList &ids : songIdLists) {
      ++n;
      array.emplace_back(Playlist(QStringLiteral("pl_%1").arg(n), QStringLiteral("P%1").arg(n), ids,
                                  QDateTime::currentDateTime())
                             .toJson());
    }
    store().setString(QStringLiteral("playlists_") + profile, JsonForm::serialize(array));
  }

  // Gives one text per playlist, such as "[a,x]". The brackets keep an empty playlist visible as
  // "[]" and show where one list ends and the next starts.
  QStringList playlistSongIds(const QString &profile) {
    QStringList all;
    const json::value value = JsonForm::parse(store().getString(QStringLiteral("playlists_") + profile).value_or("[]"));
    for (const auto &p : value.as_array()) all += QStringLiteral("[") + JsonForm::textElements(p.as_object().at("songIds").as_array()).join(u',') + QStringLiteral("]");
    return all;
  }

  // Reads the stored list itself, because getLocalSongs() hides entries whose files are gone and
  // would not show whether they are still stored. Ids are taken in text form, so a numeric id 5
  // appears as "5".
  QStringList storedLibraryIds(const QString &profile) {
    QStringList ids;
    const json::value value = JsonForm::parse(store().getString(QStringLiteral("local_songs_") + profile).value_or("[]"));
    for (const auto &e : value.as_array()) ids.append(JsonForm::textFormOf(e.as_object(), "id"));
    return ids;
  }

  // An absent value counts as an empty object. The ids are the member names in stored order, not
  // the "id" fields inside the members.
  QStringList streamedIds(const QString &profile) {
    const json::value value =
        JsonForm::parse(store().getString(QStringLiteral("streamed_songs_meta_") + profile).value_or("{}"));
    QStringList ids;
    for (const auto &member : value.as_object()) ids.append(JsonForm::toQString(std::string_view(member.key())));
    return ids;
  }

 private slots:
  // Qt Test calls this before every test function and again for each data row, so no row sees what
  // another one stored.
  void init() {
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    m_store = std::make_unique<PreferenceStore>(m_dir->filePath(QStringLiteral("preferences.sqlite")));
    m_settings = std::make_unique<SettingsService>(m_store.get());
  }

  // The order is the reverse of init(): the service lets go before its store is destroyed, and the
  // store closes its file before the folder is deleted.
  void cleanup() {
    m_settings.reset();
    m_store.reset();
    delete m_dir;
    m_dir = nullptr;
  }

  // ---- profile scope and playlists -----------------------------------------------------

  void collectionsFollowTheActiveProfile_data() {
    QTest::addColumn<std::optional<QString>>("activeProfile");
    QTest::addColumn<QString>("expectedKeySuffix");
    // With no active profile stored, the collections go under the suffix "default".
    QTest::newRow("none stored") << std::optional<QString>() << QStringLiteral("default");
    QTest::newRow("stored") << std::optional<QString>(QStringLiteral("profile_1")) << QStringLiteral("profile_1");
    // The blanks are part of the key. Trimming them here would lead to other keys than the ones
    // the data was stored under.
    QTest::newRow("used untrimmed") << std::optional<QString>(QStringLiteral(" p ")) << QStringLiteral(" p ");
  }

  // The same service object is used throughout while the stored profile changes beneath it, so it
  // has to look the profile up for each operation and must not remember it from the first call.
  void collectionsFollowTheActiveProfile() {
    QFETCH(std::optional<QString>, activeProfile);
    QFETCH(QString, expectedKeySuffix);
    if (activeProfile) store().setString(QStringLiteral("active_profile"), *activeProfile);
    const Playlist created = await(settings().createPlaylist(QStringLiteral("Mix")));
    await(settings().setFavorite(QStringLiteral("s1"), true));
    QVERIFY(store().contains(QStringLiteral("playlists_") + expectedKeySuffix));
    QCOMPARE(store().getStringList(QStringLiteral("favorite_songs_") + expectedKeySuffix), QStringList{QStringLiteral("s1")});
    // Switching the profile switches every collection at once.
    store().setString(QStringLiteral("active_profile"), QStringLiteral("other"));
    QVERIFY(await(settings().getPlaylists()).isEmpty());
    QVERIFY(await(settings().getFavoriteIdsSet()).isEmpty());
    if (activeProfile) store().setString(QStringLiteral("active_profile"), *activeProfile);
    else store().remove(QStringLiteral("active_profile"));
    // Going back to the first profile, or to none, brings the playlist back: the switch hid it and
    // did not delete it.
    QCOMPARE(await(settings().getPlaylists()), QList<Playlist>{created});
  }

  void createPlaylistName_data() {
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("expected");
    QTest::newRow("trimmed") << QStringLiteral("  Road trip \t") << QStringLiteral("Road trip");
    QTest::newRow("blanks") << QStringLiteral("   ") << QStringLiteral("Yeni Liste");
    QTest::newRow("empty") << QString() << QStringLiteral("Yeni Liste");
  }

  void createPlaylistName() {
    QFETCH(QString, given);
    QFETCH(QString, expected);
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const Playlist created = await(settings().createPlaylist(given));
    QCOMPARE(created.name(), expected);
    QVERIFY(created.id().startsWith(QStringLiteral("pl_")));
    // What follows "pl_" is a number no lower than the clock reading taken before the call. The
    // test allows a higher one, since an id may be moved on to avoid a clash.
    QVERIFY(created.id().mid(3).toLongLong() >= before);
    QVERIFY(created.songIds().isEmpty());
    QVERIFY(created.createdAt() && created.createdAt()->isValid());
    // Read back through the service, to show that the returned playlist was stored under the same
    // id and name.
    const auto stored = await(settings().getPlaylist(created.id()));
    QVERIFY(stored.has_value());
    QCOMPARE(stored->name(), expected);
  }

  void addingASongTwiceStoresItOnce() {
    const Playlist p = await(settings().createPlaylist(QStringLiteral("P")));
    await(settings().addSongToPlaylist(p.id(), QStringLiteral("a")));
    await(settings().addSongToPlaylist(p.id(), QStringLiteral("b")));
    // Adding "a" again keeps its first place: the list stays a,b and does not become b,a.
    await(settings().addSongToPlaylist(p.id(), QStringLiteral("a")));
    QCOMPARE(await(settings().getPlaylist(p.id()))->songIds(), list(QStringLiteral("a,b")));
    await(settings().removeSongFromPlaylist(p.id(), QStringLiteral("a")));
    QCOMPARE(await(settings().getPlaylist(p.id()))->songIds(), list(QStringLiteral("b")));
    // An unknown playlist id is ignored; it neither throws nor creates a playlist.
    await(settings().addSongToPlaylist(QStringLiteral("pl_missing"), QStringLiteral("x")));
    QCOMPARE(await(settings().getPlaylists()).size(), 1);
  }

  void renameKeepsIdSongsCreationAndPlace() {
    const Playlist first = await(settings().createPlaylist(QStringLiteral("First")));
    // Ids follow the clock in milliseconds, so a short wait keeps the two creations apart.
    QTest::qWait(2);  // distinct ids
    const Playlist second = await(settings().createPlaylist(QStringLiteral("Second")));
    await(settings().addSongToPlaylist(first.id(), QStringLiteral("s")));
    await(settings().renamePlaylist(first.id(), QStringLiteral("  Renamed ")));
    const QList<Playlist> playlists = await(settings().getPlaylists());
    QCOMPARE(playlists.size(), 2);
    QCOMPARE(playlists[0].id(), first.id());
    QCOMPARE(playlists[0].name(), QStringLiteral("Renamed"));
    QCOMPARE(playlists[0].songIds(), list(QStringLiteral("s")));
    // Compared in milliseconds since the epoch, so the result does not depend on how the date
    // object holds its time zone after a round trip through JSON.
    QCOMPARE(playlists[0].createdAt()->toMSecsSinceEpoch(), first.createdAt()->toMSecsSinceEpoch());
    QCOMPARE(playlists[1].id(), second.id());
    // A blank new name falls back to the same default as at creation.
    await(settings().renamePlaylist(second.id(), QStringLiteral(" ")));
    QCOMPARE(await(settings().getPlaylist(second.id()))->name(), QStringLiteral("Yeni Liste"));
    await(settings().deletePlaylist(first.id()));
    QCOMPARE(await(settings().getPlaylists()).size(), 1);
  }

  // ---- liked songs and settings values --------------------------------------------------

  void likingIsIdempotent() {
    await(settings().setFavorite(QStringLiteral("a"), true));
    await(settings().setFavorite(QStringLiteral("b"), true));
    await(settings().setFavorite(QStringLiteral("a"), true));
    QCOMPARE(await(settings().getFavoriteIdsSet()).values(), list(QStringLiteral("a,b")));
    await(settings().setFavorite(QStringLiteral("a"), false));
    await(settings().setFavorite(QStringLiteral("never"), false));  // writes the unchanged list
    QCOMPARE(store().getStringList(QStringLiteral("favorite_songs_default")), list(QStringLiteral("b")));
    // A list with a repeated id, written past the service, is reduced when read: x,y,x gives x,y,
    // each id at its first place.
    store().setStringList(QStringLiteral("favorite_songs_default"), list(QStringLiteral("x,y,x")));
    const OrderedIdSet set = await(settings().getFavoriteIdsSet());
    QCOMPARE(set.values(), list(QStringLiteral("x,y")));
    QVERIFY(set.contains(QStringLiteral("y")));
  }

  void serverAddress_data() {
    QTest::addColumn<std::optional<QString>>("given");
    QTest::addColumn<QString>("expected");
    QTest::newRow("missing: default") << std::optional<QString>() << QStringLiteral("http://127.0.0.1:3000");
    QTest::newRow("blanks and one slash") << std::optional<QString>(QStringLiteral("  http://10.0.0.2:3000/ "))
                                          << QStringLiteral("http://10.0.0.2:3000");
    QTest::newRow("two slashes keep one") << std::optional<QString>(QStringLiteral("http://h:3000//"))
                                          << QStringLiteral("http://h:3000/");
    // A stored blank address is a choice of its own and reads as empty. The default applies only
    // when no address was ever stored.
    QTest::newRow("empty stays empty") << std::optional<QString>(QStringLiteral("  ")) << QString();
  }

  void serverAddress() {
    QFETCH(std::optional<QString>, given);
    QFETCH(QString, expected);
    if (given) await(settings().setServerAddress(*given));
    QCOMPARE(await(settings().getServerAddress()), expected);
    // Reading the default must not store it, so the key exists only in the rows that set an
    // address.
    QCOMPARE(store().contains(QStringLiteral("server_address")), given.has_value());
  }

  // A folder of blanks counts as not set, yet a real one is handed back with its blanks, since
  // they may belong to the folder's name.
  void musicDirectory_data() {
    QTest::addColumn<std::optional<QString>>("stored");
    QTest::addColumn<std::optional<QString>>("expected");
    QTest::newRow("missing") << std::optional<QString>() << std::optional<QString>();
    QTest::newRow("blanks") << std::optional<QString>(QStringLiteral(" \t ")) << std::optional<QString>();
    QTest::newRow("untrimmed") << std::optional<QString>(QStringLiteral(" /m ")) << std::optional<QString>(QStringLiteral(" /m "));
  }

  void musicDirectory() {
    QFETCH(std::optional<QString>, stored);
    QFETCH(std::optional<QString>, expected);
    if (stored) store().setString(QStringLiteral("music_directory"), *stored);
    QCOMPARE(await(settings().getMusicDirectory()), expected);
  }

  void libraryMigratedFlag() {
    QVERIFY(!await(settings().isLibraryMigratedV2()));
    await(settings().setLibraryMigratedV2());
    QCOMPARE(store().getBool(QStringLiteral("library_migrated_v2")), true);
    QVERIFY(await(settings().isLibraryMigratedV2()));
  }

  // ---- undecodable values are kept before they are replaced ----------------------------------

  void undecodablePlaylistsAreKeptBeforeASave_data() {
    // The column holds the store's own value type, so that a row can supply a text, a list of
    // texts or a number and be compared with the kept value as it is.
    QTest::addColumn<PreferenceStore::Value>("stored");
    QTest::newRow("not JSON") << PreferenceStore::Value(QStringLiteral("[{\"id\":\"pl_1\",\"name\":\"Mine\""));
    QTest::newRow("not a list") << PreferenceStore::Value(QStringLiteral("{\"id\":\"pl_1\"}"));
    QTest::newRow("numeric playlist id") << PreferenceStore::Value(QStringLiteral("[{\"id\":5,\"name\":\"Mine\"}]"));
    QTest::newRow("wrong kind") << PreferenceStore::Value(QStringList{QStringLiteral("pl_1")});
  }

  void undecodablePlaylistsAreKeptBeforeASave() {
    QFETCH(PreferenceStore::Value, stored);
    const QString key = QStringLiteral("playlists_default");
    store().setValue(key, stored);
    // Reading the damaged value gives an empty list without an error. Keeping the old value
    // becomes necessary only when the next save is about to replace it.
    QVERIFY(await(settings().getPlaylists()).isEmpty());  // reads as empty, as before
    // The log may already hold lines from earlier tests, so its present size is noted and only
    // what comes after it is searched.
    const qint64 logSize = QFileInfo(CrashLog::path()).size();
    await(settings().createPlaylist(QStringLiteral("New")));
    // The second save meets a value the first one has already rewritten. It must add neither
    // another set-aside entry nor another log line.
    await(settings().createPlaylist(QStringLiteral("Newer")));  // the value is readable now: kept once
    QCOMPARE(await(settings().getPlaylists()).size(), 2);
    const auto aside = store().setAsideEntries();
    QCOMPARE(aside.size(), 1);
    QCOMPARE(aside[0].key, key);
    QCOMPARE(aside[0].value, stored);
    // A set-aside value must not show up among the ordinary keys, where code that walks the keys
    // by prefix could take it for a profile's data.
    for (const QString &k : store().keys()) QVERIFY2(!k.contains(QStringLiteral("aside")), qPrintable(k));
    const QByteArray log = TestSupport::readFile(CrashLog::path()).mid(logSize);
    QCOMPARE(log.count("\"playlists_default\" could not be read"), 1);
  }

  void undecodableCollectionsAreKeptBeforeASave_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<PreferenceStore::Value>("stored");
    QTest::addColumn<int>("operation");  // 0 save streamed, 1 remove streamed, 2 like, 3 add local, 4 add download
    QTest::newRow("streamed: not JSON") << QStringLiteral("streamed_songs_meta_default")
                                        << PreferenceStore::Value(QStringLiteral("{oops")) << 0;
    // A single member with a number for its title spoils the object. Removing the intact "b"
    // rewrites the value, so the whole old text has to be kept first.
    QTest::newRow("streamed: one bad member") << QStringLiteral("streamed_songs_meta_default")
                                              << PreferenceStore::Value(QStringLiteral("{\"a\":{\"id\":\"a\",\"title\":3},\"b\":{\"id\":\"b\"}}"))
                                              << 1;
    QTest::newRow("liked: wrong kind") << QStringLiteral("favorite_songs_default")
                                       << PreferenceStore::Value(QStringLiteral("a,b")) << 2;
    QTest::newRow("library: element not an object") << QStringLiteral("local_songs_default")
                                                    << PreferenceStore::Value(QStringLiteral("[\"/x.mp3\"]")) << 3;
    QTest::newRow("downloads: wrong kind") << QStringLiteral("downloaded_songs_default")
                                           << PreferenceStore::Value(qint64(7)) << 4;
  }

  // Runs one writing operation per collection on a value that cannot be decoded and expects the
  // same result: a new value under the key and the old one kept exactly once.
  void undecodableCollectionsAreKeptBeforeASave() {
    QFETCH(QString, key);
    QFETCH(PreferenceStore::Value, stored);
    QFETCH(int, operation);
    store().setValue(key, stored);
    const Song song(QStringLiteral("b"), QStringLiteral("t"), QStringLiteral("a"), QString(), 0, std::nullopt,
                    QStringLiteral("http://127.0.0.1:3000/s"), QString());
    switch (operation) {
      case 0: await(settings().saveStreamedMeta(song)); break;
      case 1: await(settings().removeStreamedMeta(QStringLiteral("b"))); break;
      case 2: await(settings().setFavorite(QStringLiteral("c"), true)); break;
      case 3: await(settings().addLocalSong(LocalSong(QStringLiteral("c"), {}, {}, {}, QStringLiteral("/c.mp3")))); break;
      default: await(settings().addDownloadedSong(QStringLiteral("c"))); break;
    }
    // First makes sure that the operation really replaced the value; without that, the set-aside
    // entry would prove nothing about the order of keeping and writing.
    QVERIFY(store().value(key) != std::optional<PreferenceStore::Value>(stored));
    const auto aside = store().setAsideEntries();
    QCOMPARE(aside.size(), 1);
    QCOMPARE(aside[0].key, key);
    QCOMPARE(aside[0].value, stored);
  }

  // ---- local songs -------------------------------------------------------------------

  void getLocalSongsListsUsableEntries() {
    // Two usable files are set among near misses: an image cache name, a text file, a name that is
    // nothing but an extension and, further down, a folder named like a song.
    const QString a = makeFile(QStringLiteral("Music/A.mp3"));
    const QString b = makeFile(QStringLiteral("Music/b.FLAC"));
    makeFile(QStringLiteral("Music/libCachedImageData1.mp3"));
    makeFile(QStringLiteral("Music/notes.txt"));
    makeFile(QStringLiteral("Music/.mp3"));
    QString aOtherForm = a.toUpper();  // same file by comparison form (case)
    // The same path with backslashes. It compares equal to b's path, so of the two entries the one
    // that stands first in the list is shown.
    QString bBackslashes = b;
    bBackslashes.replace(u'/', u'\\');
    // The order of the entries matters: "a" comes before its upper-case double and "b-backslashes"
    // before "b", so the first of each pair is the one expected.
    setLibrary(QStringLiteral("default"),
               {entry(QStringLiteral("gone"), m_dir->filePath(QStringLiteral("Music/gone.mp3"))),
                entry(QStringLiteral("a"), a),
                entry(QStringLiteral("cache"), m_dir->filePath(QStringLiteral("Music/libCachedImageData1.mp3"))),
                entry(QStringLiteral("txt"), m_dir->filePath(QStringLiteral("Music/notes.txt"))),
                entry(QStringLiteral("dotonly"), m_dir->filePath(QStringLiteral("Music/.mp3"))),
                entry(QStringLiteral("empty"), QString()),
                entry(QStringLiteral("a-upper"), aOtherForm),
                entry(QStringLiteral("b-backslashes"), bBackslashes),
                entry(QStringLiteral("b"), b),
                entry(QStringLiteral("folder"), m_dir->filePath(QStringLiteral("Music")) + QStringLiteral("/Sub.mp3"))});
    QDir().mkpath(m_dir->filePath(QStringLiteral("Music/Sub.mp3")));  // a folder, not a file
    // "b-backslashes" is first for b's path but its backslashed form is tested as slashes: listed.
    QCOMPARE(idsOf(await(settings().getLocalSongs())), list(QStringLiteral("a,b-backslashes")));
    // The raw list still has all ten entries: getLocalSongs() leaves entries out of its answer but
    // does not remove them from the store.
    QCOMPARE(await(settings().getLocalSongsRaw()).size(), 10);
  }

  void anEarlierMissingEntryHidesALaterOneForTheSamePath() {
    const QString a = makeFile(QStringLiteral("a.mp3"));
    // The first entry is a different path and affects nobody. The second claims the path and then
    // fails the file test, and the third gets no turn because the claim is made before the test.
    setLibrary(QStringLiteral("default"), {entry(QStringLiteral("1"), a + QStringLiteral("  x")),  // never exists
                                            entry(QStringLiteral("2"), QStringLiteral(" ") + a),   // untrimmed: missing
                                            entry(QStringLiteral("3"), a)});
    // Entry 2 has the same comparison form as 3 and is tested untrimmed (missing): 3 stays hidden.
    QVERIFY(await(settings().getLocalSongs()).isEmpty());
  }

  // A large library is read in pieces side by side: it lists what it lists when read whole,
  // also when an entry's file is claimed by an entry of an earlier piece, when a title holds
  // the bytes that part two entries, and when a piece is damaged.
  void largeLibraryListsAsWhenReadWhole_data() {
    // "},{" at the end of a title is the hard case for splitting: the same characters part two
    // entries, so a cut made there without regard to quotes would fall inside a text.
    QTest::addColumn<QString>("title");       // the end of every entry's title
    QTest::addColumn<bool>("repeatsFirst");   // the first 100 files listed again at the end
    QTest::addColumn<bool>("cutShort");       // the text ends inside its last entry (rebuilt)
    QTest::newRow("plain") << QStringLiteral("Song") << false << false;
    QTest::newRow("files listed twice") << QStringLiteral("Song") << true << false;
    QTest::newRow("titles ending in the bytes between entries") << QStringLiteral("},{") << true << false;
    QTest::newRow("cut short") << QStringLiteral("Song") << true << true;
  }

  void largeLibraryListsAsWhenReadWhole() {
    QFETCH(QString, title);
    QFETCH(bool, repeatsFirst);
    QFETCH(bool, cutShort);
    // The size is what makes this test: the 200 characters of padding per title bring the list to
    // a length at which it is read in pieces.
    constexpr int kSongs = 8000;  // about 3 MB of text
    const QString padding(200, u'x');
    json::array array;
    QStringList expected;
    QStringList paths;
    for (int i = 0; i < kSongs; ++i) {
      const QString id = QStringLiteral("s%1").arg(i);
      // Every tenth file is gone, and an upper-case form of a later file claims it first.
      const QString path = m_dir->filePath(QStringLiteral("Music/%1.mp3").arg(id));
      // For i = 3, 13, 23 and so on the file is not created, so the entry is present but must not
      // be listed.
      if (i % 10 != 3) TestSupport::writeFile(path);
      paths.append(path);
      // For i = 5, 15 and so on the upper-case entry comes first and claims the path, which hides
      // the real entry after it. Together with the tenth whose files are gone this leaves 6,400 of
      // 8,000 ids expected.
      if (i % 10 == 5) array.emplace_back(entry(id + QStringLiteral("-upper"), path.toUpper()));
      else if (i % 10 != 3) expected.append(id);
      array.emplace_back(
          LocalSong(id, QString::number(i) + padding + title, QStringLiteral("A"), QStringLiteral("B"), path).toJson());
    }
    // The repeats stand at the far end of the text while their first entries are at its start.
    // Their paths are already claimed, so the expected list stays as it is, provided that claims
    // carry over from one piece to the next.
    if (repeatsFirst)
      for (int i = 0; i < 100; ++i) array.emplace_back(entry(QStringLiteral("again%1").arg(i), paths[i]));
    QString text = JsonForm::serialize(array);
    if (cutShort) text.chop(10);  // inside a repeated entry, which lists nothing anyway
    store().setString(QStringLiteral("local_songs_default"), text);
    QCOMPARE(idsOf(await(settings().getLocalSongs())), expected);
    // A damaged text is rebuilt from what can be read in it, as when it is read whole.
    QCOMPARE(store().setAsideEntries().size(), cutShort ? 1 : 0);
  }

  // A read prepared ahead (at start) answers the next read only when nothing it depends on
  // changed meanwhile: the stored list, the song-details setting, the profile.
  void preparedReadAnswersOnlyAnUnchangedLibrary_data() {
    // "meanwhile" names what happens between the preparation and the read. The expected ids and
    // title show whether the prepared answer was rightly used or dropped.
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<bool>("detailsShown");
    QTest::newRow("nothing") << QString() << list("a,b") << false;
    QTest::newRow("a song added") << QStringLiteral("add") << list("a,b,c") << false;
    QTest::newRow("song details turned on") << QStringLiteral("details") << list("a,b") << true;
    QTest::newRow("another profile read") << QStringLiteral("profile") << list("a,b") << false;
  }

  void preparedReadAnswersOnlyAnUnchangedLibrary() {
    QFETCH(QString, meanwhile);
    QFETCH(QStringList, ids);
    QFETCH(bool, detailsShown);
    QList<json::object> entries;
    for (const QString &id : list("a,b")) {
      json::object tagged = entry(id, makeFile(id + QStringLiteral(".mp3")));
      // The entries carry a tag title that differs from their own, so the title alone tells which
      // setting the answer was built with.
      tagged["tags"] = json::object{{"title", "Tagged"}};
      entries.append(tagged);
    }
    setLibrary(QStringLiteral("default"), entries);
    // Starts the read ahead of need. It is not awaited, so the changes below may happen while it
    // is still running.
    settings().prepareLocalSongs(QStringLiteral("default"));
    if (meanwhile == QLatin1String("add"))
      await(settings().addLocalSong(LocalSong(QStringLiteral("c"), {}, {}, {}, makeFile(QStringLiteral("c.mp3")))));
    if (meanwhile == QLatin1String("details")) await(settings().setSongDetailsFromTags(true));
    if (meanwhile == QLatin1String("profile")) {
      // The read for another profile finds no songs. The switch back then has to give the first
      // profile's songs, not the empty answer from in between.
      store().setString(QStringLiteral("active_profile"), QStringLiteral("other"));
      QVERIFY(await(settings().getLocalSongs()).isEmpty());
      store().setString(QStringLiteral("active_profile"), QStringLiteral("default"));
    }
    const QList<LocalSong> songs = await(settings().getLocalSongs());
    QCOMPARE(idsOf(songs), ids);
    // A prepared answer from before the setting changed would still say "T a" in the row that
    // expects "Tagged".
    QCOMPARE(songs.first().title(), detailsShown ? QStringLiteral("Tagged") : QStringLiteral("T a"));
  }

  // A library value that cannot be read whole is set aside and rebuilt from what can still
  // be read in it (ids kept, so likes and playlist entries still find their songs) and from the
  // downloaded songs (with their server title and artist); reads and writes then go on.
  // "@a", "@b", "@d" stand for the paths of three files in the songs folder.
  void damagedLibraryIsRebuilt_data() {
    // The rows name song files by placeholders, because Qt Test collects the data before init()
    // has made the temporary folder. In every row "server_d" is expected last, since it is
    // recovered from the download record and not from the damaged text.
    QTest::addColumn<PreferenceStore::Value>("stored");
    QTest::addColumn<QStringList>("ids");
    const QString a = QStringLiteral(R"({"id":"local_a","title":"A","artist":"Cihaz","album":"","path":"@a"})");
    const QString b = QStringLiteral(R"({"id":"local_b","title":"B","artist":"Cihaz","album":"","path":"@b"})");
    // The third entry breaks off before its path and cannot be used; the two complete ones before
    // it are recovered.
    QTest::newRow("cut short") << PreferenceStore::Value(u'[' + a + u',' + b + QStringLiteral(",{\"id\":\"local_c\",\"ti"))
                               << list("local_a,local_b,server_d");
    QTest::newRow("not a list") << PreferenceStore::Value(QStringLiteral("{}")) << list("server_d");
    // A wrong title type spoils the strict reading, but id and path are intact, so "x" keeps its
    // id and its place.
    QTest::newRow("an entry with a numeric title")
        << PreferenceStore::Value(QStringLiteral(R"([{"id":"x","title":5,"path":"@a"},)") + b + u']')
        << list("x,local_b,server_d");
    const QString tags = QStringLiteral(R"(,"tags":{"title":"Intro","track":1,"size":5})");
    // The second entry ends within its nested tags object. Its own id and path come before the
    // cut, so it is still recovered.
    QTest::newRow("entries with tag details, cut short")
        << PreferenceStore::Value(u'[' + a.chopped(1) + tags + QStringLiteral("},") + b.chopped(1) + tags.chopped(8))
        << list("local_a,local_b,server_d");
    // An entry without its closing brace counts as long as its id and path were complete before
    // the cut.
    QTest::newRow("cut inside an entry after its path")
        << PreferenceStore::Value(u'[' + a + QStringLiteral(",{\"id\":\"local_b\",\"path\":\"@b\",\"title\":\"B"))
        << list("local_a,local_b,server_d");
    QTest::newRow("a bad byte between entries")
        << PreferenceStore::Value(u'[' + a + QChar(QChar::ReplacementCharacter) + u',' + b + u']')
        << list("local_a,local_b,server_d");
    QTest::newRow("garbage after the list") << PreferenceStore::Value(u'[' + a + QStringLiteral("]]}x")) << list("local_a,server_d");
    // The downloaded song's own entry, unreadable details: the ones recorded at download.
    QTest::newRow("a downloaded song's entry with a numeric title")
        << PreferenceStore::Value(QStringLiteral(R"([{"id":"server_d","title":5,"artist":null,"path":"@d"}])"))
        << list("server_d");
    // The number 7 becomes the id "7", so likes and playlist places stored under that text still
    // find the song.
    QTest::newRow("a numeric id") << PreferenceStore::Value(QStringLiteral("[{\"id\":7,\"path\":\"@a\"},{\"id\":"))
                                  << list("7,server_d");
    QTest::newRow("elements that are no entries")
        << PreferenceStore::Value(QStringLiteral("[1,\"x\",[") + a + QStringLiteral("]]")) << list("local_a,server_d");
    // The value has the wrong kind, but one of its texts is itself a complete entry; it is read as
    // one and "junk" is passed over.
    QTest::newRow("a list of texts") << PreferenceStore::Value(QStringList{b, QStringLiteral("junk")})
                                     << list("local_b,server_d");
    QTest::newRow("an integer") << PreferenceStore::Value(qint64(5)) << list("server_d");
    // 200,000 brackets with nothing inside. A reader that called itself once per level could run
    // out of stack here.
    QTest::newRow("nested 100,000 deep")
        << PreferenceStore::Value(QString(100000, u'[') + QString(100000, u']')) << list("server_d");
    // 50 << 20 is 52,428,800 opening braces. Each could be the start of an entry, so a search that
    // scanned to the end from every brace would take far too long.
    QTest::newRow("50 MB of garbage") << PreferenceStore::Value(QString(50 << 20, u'{')) << list("server_d");
  }

  void damagedLibraryIsRebuilt() {
    QFETCH(PreferenceStore::Value, stored);
    QFETCH(QStringList, ids);
    const QString a = makeFile(QStringLiteral("Music/a.mp3"));
    const QString b = makeFile(QStringLiteral("Music/b.mp3"));
    const QString d = makeFile(QStringLiteral("Music/d.mp3"));
    // Puts in the real paths, which exist only now. Both the single text and the list of texts go
    // through it; the number rows have nothing to replace.
    const auto withPaths = [&](QString text) {
      return text.replace(QStringLiteral("@a"), a).replace(QStringLiteral("@b"), b).replace(QStringLiteral("@d"), d);
    };
    if (QString *text = std::get_if<QString>(&stored)) *text = withPaths(*text);
    if (QStringList *texts = std::get_if<QStringList>(&stored))
      for (QString &text : *texts) text = withPaths(text);
    store().setValue(QStringLiteral("local_songs_default"), stored);
    // The download record for "d" is the second source of the rebuild. It supplies the id
    // "server_d" along with the title and artist checked below.
    await(settings().saveDownloadedSongMeta(QStringLiteral("d"), QStringLiteral("Dee"), QStringLiteral("Dart"),
                                            QString(), d));

    const QList<LocalSong> songs = await(settings().getLocalSongs());
    QCOMPARE(idsOf(songs), ids);
    // In the row where the entry for d has a number as its title, "Dee" can come only from the
    // download record, so the record has to fill in what the entry lost.
    QCOMPARE(songs.last().title(), QStringLiteral("Dee"));
    QCOMPARE(songs.last().artist(), QStringLiteral("Dart"));
    const auto aside = store().setAsideEntries();
    QCOMPARE(aside.size(), 1);
    QCOMPARE(aside[0].key, QStringLiteral("local_songs_default"));
    // Compared after the placeholders were replaced, so this is the exact value that was in the
    // store before the first read.
    QVERIFY(aside[0].value == stored);
    // Reading and writing go on over the rebuilt value.
    await(settings().addLocalSong(LocalSong(QStringLiteral("local_e"), {}, {}, {}, makeFile(QStringLiteral("Music/e.mp3")))));
    // The added song follows the recovered ones, which shows that the rebuilt list was written
    // back and is readable for the next save.
    QCOMPARE(idsOf(await(settings().getLocalSongs())), ids + list("local_e"));
  }

  void addLocalSongReplacesByIdOrPath_data() {
    QTest::addColumn<QString>("newId");
    QTest::addColumn<QString>("newPath");
    QTest::addColumn<QStringList>("expectedIds");
    QTest::newRow("same path, other id") << QStringLiteral("n") << QStringLiteral("/m/A.mp3") << list(QStringLiteral("b,n"));
    // Trimmed, with slashes turned and letter case ignored, " \M\a.MP3" is the path of entry "a",
    // so the new song takes that entry's place.
    QTest::newRow("same path by case and slashes") << QStringLiteral("n") << QStringLiteral(" \\M\\a.MP3") << list(QStringLiteral("b,n"));
    // The replaced entry is removed and the new one appended, so "a" moves behind "b" and does not
    // keep its place.
    QTest::newRow("same id, other path") << QStringLiteral("a") << QStringLiteral("/m/c.mp3") << list(QStringLiteral("b,a"));
    QTest::newRow("new") << QStringLiteral("n") << QStringLiteral("/m/c.mp3") << list(QStringLiteral("a,b,n"));
  }

  void addLocalSongReplacesByIdOrPath() {
    QFETCH(QString, newId);
    QFETCH(QString, newPath);
    QFETCH(QStringList, expectedIds);
    setLibrary(QStringLiteral("default"), {entry(QStringLiteral("a"), QStringLiteral("/m/A.mp3")),
                                            entry(QStringLiteral("b"), QStringLiteral("/m/b.mp3"))});
    await(settings().addLocalSong(LocalSong(newId, QStringLiteral("t"), QStringLiteral("r"), QString(), newPath)));
    QCOMPARE(storedLibraryIds(QStringLiteral("default")), expectedIds);
  }

  void addLocalSongsMatchesOneByOne() {
    // From a,b the four songs lead step by step to a,b,x, then b,x,y as y has a's path, then b,y,z
    // as z has x's path, and last b,z,y as y comes again with a new path.
    const QList<LocalSong> batch{LocalSong(QStringLiteral("x"), {}, {}, {}, QStringLiteral("/m/x.mp3")),
                                 LocalSong(QStringLiteral("y"), {}, {}, {}, QStringLiteral("/m/A.mp3")),
                                 LocalSong(QStringLiteral("z"), {}, {}, {}, QStringLiteral("/M/X.mp3")),
                                 LocalSong(QStringLiteral("y"), {}, {}, {}, QStringLiteral("/m/y.mp3"))};
    const QList<json::object> initial{entry(QStringLiteral("a"), QStringLiteral("/m/A.mp3")),
                                      entry(QStringLiteral("b"), QStringLiteral("/m/b.mp3"))};
    setLibrary(QStringLiteral("default"), initial);
    for (const LocalSong &song : batch) await(settings().addLocalSong(song));
    const QString oneByOne = *store().getString(QStringLiteral("local_songs_default"));
    // The library is set back to its starting state, so the batch call begins where the single
    // calls began.
    setLibrary(QStringLiteral("default"), initial);
    await(settings().addLocalSongs(batch));
    // The stored texts are compared as a whole: one write for the batch has to give the same
    // entries, fields and order as four separate writes.
    QCOMPARE(*store().getString(QStringLiteral("local_songs_default")), oneByOne);
    QCOMPARE(storedLibraryIds(QStringLiteral("default")), list(QStringLiteral("b,z,y")));
  }

  void removeLocalSongRemovesEveryEntryWithTheId() {
    // The two entries share an id but not a path, a state addLocalSong() would not leave behind.
    // Removing by id has to take both.
    setLibrary(QStringLiteral("default"), {entry(QStringLiteral("a"), QStringLiteral("/1.mp3")),
                                            entry(QStringLiteral("b"), QStringLiteral("/2.mp3")),
                                            entry(QStringLiteral("a"), QStringLiteral("/3.mp3"))});
    await(settings().removeLocalSong(QStringLiteral("a")));
    QCOMPARE(storedLibraryIds(QStringLiteral("default")), list(QStringLiteral("b")));
  }

  // ---- downloaded and streamed songs ------------------------------------------------------

  void downloadedSongs() {
    await(settings().addDownloadedSong(QStringLiteral("7")));
    await(settings().addDownloadedSong(QStringLiteral("8")));
    // Recording song 7 again changes nothing: it is neither listed twice nor moved behind 8.
    await(settings().addDownloadedSong(QStringLiteral("7")));
    QCOMPARE(await(settings().getDownloadedSongIds()), list(QStringLiteral("7,8")));

    await(settings().saveDownloadedSongMeta(QStringLiteral("7"), QStringLiteral("T"), QStringLiteral("A"),
                                            QStringLiteral("B"), QStringLiteral("/m/t.mp3")));
    await(settings().saveDownloadedSongMeta(QStringLiteral("8"), QStringLiteral("U"), QStringLiteral("A"),
                                            QString(), QStringLiteral("/m/u.mp3")));
    // The second save for song 7 replaces its details but leaves it as the first member, which the
    // checks on the stored text confirm.
    await(settings().saveDownloadedSongMeta(QStringLiteral("7"), QStringLiteral("T2"), QStringLiteral("A"),
                                            QStringLiteral("B"), QStringLiteral("/m/t.mp3")));
    const QString stored = *store().getString(QStringLiteral("downloaded_songs_meta_default"));
    // Decoding the stored text once gives strings; members keep their places.
    const json::object outer = JsonForm::parse(stored).as_object();
    QCOMPARE(outer.size(), size_t(2));
    QCOMPARE(JsonForm::toQString(std::string_view(outer.begin()->key())), QStringLiteral("7"));
    // Each member's value is a text that itself contains JSON, not a nested object. Readers have
    // to parse it a second time, as the path migration test does.
    QVERIFY(outer.at("7").is_string());
    QCOMPARE(JsonForm::toQString(outer.at("7").as_string()),
             QStringLiteral("{\"title\":\"T2\",\"artist\":\"A\",\"album\":\"B\",\"localPath\":\"/m/t.mp3\"}"));
    const QMap<QString, QString> meta = await(settings().getDownloadedSongMeta());
    QCOMPARE(meta.value(QStringLiteral("8")),
             QStringLiteral("{\"title\":\"U\",\"artist\":\"A\",\"album\":\"\",\"localPath\":\"/m/u.mp3\"}"));
    store().setString(QStringLiteral("downloaded_songs_meta_default"), QStringLiteral("[]"));
    // This getter throws on a value that is not an object, unlike the one for streamed details,
    // which answers with an empty result. Callers have to be ready for the error.
    QVERIFY_THROWS_EXCEPTION(DecodeError, await(settings().getDownloadedSongMeta()));
  }

  void streamedMeta() {
    const Song withCover(QStringLiteral("s1"), QStringLiteral("T"), QStringLiteral("A"), QStringLiteral("B"), 5000,
                         QStringLiteral("http://127.0.0.1:3000/c.jpg"), QStringLiteral("http://127.0.0.1:3000/s1"),
                         QStringLiteral("http://127.0.0.1:3000/d1"));
    // A song without a cover: the absent address is stored as an empty text, so the stored object
    // has the same members for every song.
    const Song noCover(QStringLiteral("s2"), QStringLiteral("U"), QStringLiteral("A"), QString(), 0, std::nullopt,
                       QStringLiteral("http://127.0.0.1:3000/s2"), QString());
    await(settings().saveStreamedMeta(withCover));
    await(settings().saveStreamedMeta(noCover));
    const json::object stored = JsonForm::parse(*store().getString(QStringLiteral("streamed_songs_meta_default"))).as_object();
    QCOMPARE(JsonForm::serialize(stored.at("s2")),
             QStringLiteral("{\"id\":\"s2\",\"title\":\"U\",\"artist\":\"A\",\"album\":\"\",\"duration\":0,\"coverUrl\":\"\",\"streamUrl\":\"http://127.0.0.1:3000/s2\",\"downloadUrl\":\"\"}"));
    QHash<QString, Song> meta = await(settings().getStreamedMeta());
    QCOMPARE(meta.size(), 2);
    // A song with all fields set has to come back equal after being stored and read again.
    QCOMPARE(meta.value(QStringLiteral("s1")), withCover);
    await(settings().removeStreamedMeta(QStringLiteral("s1")));
    QCOMPARE(streamedIds(QStringLiteral("default")), list(QStringLiteral("s2")));
    store().setString(QStringLiteral("streamed_songs_meta_default"), QStringLiteral("not json"));
    // Unreadable streamed details read as empty and do not throw, so songs from the library can
    // still be shown.
    QVERIFY(await(settings().getStreamedMeta()).isEmpty());
  }

  // ---- collections as songs -------------------------------------------------------------

  void resolvePlaylist_data() {
    // Each row gives the library, the streamed songs, the ids in the playlist and the songs
    // expected from them. For a plain id, the library is searched for the id itself, then
    // "server_" and then "local_" before it.
    QTest::addColumn<QStringList>("libraryIds");   // in library order, each an existing file
    QTest::addColumn<QStringList>("streamed");
    QTest::addColumn<QStringList>("playlist");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("X finds server_X") << list("server_x") << QStringList() << list("x") << list("server_x");
    QTest::newRow("X finds local_X") << list("local_x") << QStringList() << list("x") << list("local_x");
    // The prefixed entry stands first in the library, so the result shows that the exact id wins
    // by rank and not by position.
    QTest::newRow("exact before prefixed") << list("server_x,x") << QStringList() << list("x") << list("x");
    QTest::newRow("server_ before local_") << list("local_x,server_x") << QStringList() << list("x") << list("server_x");
    QTest::newRow("server_X finds X") << list("x") << QStringList() << list("server_x") << list("x");
    // A streamed song is listed as often as the playlist names it, whereas a local song reached
    // twice, as in the next row, appears once.
    QTest::newRow("streamed twice listed twice") << QStringList() << list("s") << list("s,s") << list("s,s");
    QTest::newRow("local by two forms listed once") << list("server_x") << QStringList() << list("x,server_x") << list("server_x");
    // The id is in both places and the result has the same id either way; the loop in the test
    // leaves such songs out of its check on local fields.
    QTest::newRow("streamed wins over local") << list("s") << list("s") << list("s") << list("s");
    QTest::newRow("unknown id skipped") << list("a") << list("s") << list("zz,a,s") << list("a,s");
    QTest::newRow("order kept") << list("a,b,c") << QStringList() << list("c,a,b") << list("c,a,b");
  }

  void resolvePlaylist() {
    QFETCH(QStringList, libraryIds);
    QFETCH(QStringList, streamed);
    QFETCH(QStringList, playlist);
    QFETCH(QStringList, expected);
    setLibraryOfFiles(QStringLiteral("default"), libraryIds);
    setStreamed(QStringLiteral("default"), streamed);
    setPlaylists(QStringLiteral("default"), {playlist});
    const QList<Song> songs = await(settings().resolvePlaylistToSongs(QStringLiteral("pl_1")));
    QCOMPARE(idsOf(songs), expected);
    // A song built from a library entry has no known length and no cover, and both its addresses
    // are the path of the file on disk.
    for (const Song &song : songs)
      if (!streamed.contains(song.id())) {
        QCOMPARE(song.duration(), 0);
        QVERIFY(!song.coverUrl());
        QVERIFY(QFileInfo::exists(song.streamUrl()));
        QCOMPARE(song.downloadUrl(), song.streamUrl());
      }
    // An unknown playlist gives an empty list, not an error.
    QVERIFY(await(settings().resolvePlaylistToSongs(QStringLiteral("pl_none"))).isEmpty());
  }

  void resolvePlaylistLaterLocalWins() {
    const QString first = makeFile(QStringLiteral("first.mp3"));
    const QString second = makeFile(QStringLiteral("second.mp3"));
    // Two entries share the id "x" but have different files. A playlist takes the later one and
    // the liked songs the earlier one, so the two lookups cannot be merged without changing a
    // result.
    setLibrary(QStringLiteral("default"), {entry(QStringLiteral("x"), first), entry(QStringLiteral("x"), second)});
    setPlaylists(QStringLiteral("default"), {list("x")});
    const QList<Song> songs = await(settings().resolvePlaylistToSongs(QStringLiteral("pl_1")));
    QCOMPARE(songs.size(), 1);
    QCOMPARE(songs[0].streamUrl(), second);
    // The liked songs take the first in library order instead.
    await(settings().setFavorite(QStringLiteral("x"), true));
    QCOMPARE(await(settings().getFavoriteSongs())[0].streamUrl(), first);
  }

  void favoriteSongs_data() {
    QTest::addColumn<QStringList>("libraryIds");
    QTest::addColumn<QStringList>("streamed");
    QTest::addColumn<QStringList>("liked");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("X finds server_X") << list("server_x") << QStringList() << list("x") << list("server_x");
    // Liked songs know the bare and the "server_" form only; a playlist with the same id would
    // find "local_x".
    QTest::newRow("X does not find local_X") << list("local_x") << QStringList() << list("x") << QStringList();
    QTest::newRow("server_X finds X") << list("x") << QStringList() << list("server_x") << list("x");
    // Here the position in the library decides, not the exactness of the match. The same input
    // given to a playlist would find "x".
    QTest::newRow("first in library order") << list("server_x,x") << QStringList() << list("x") << list("server_x");
    QTest::newRow("two forms listed once") << list("x") << QStringList() << list("x,server_x") << list("x");
    // The liked "a" is neither in the library nor among the streamed songs, so it is left out
    // without an error.
    QTest::newRow("streamed first") << list("s") << list("s") << list("s,a") << list("s");
    QTest::newRow("none liked") << list("a") << QStringList() << QStringList() << QStringList();
  }

  void favoriteSongs() {
    QFETCH(QStringList, libraryIds);
    QFETCH(QStringList, streamed);
    QFETCH(QStringList, liked);
    QFETCH(QStringList, expected);
    setLibraryOfFiles(QStringLiteral("default"), libraryIds);
    setStreamed(QStringLiteral("default"), streamed);
    // The likes go in one by one through the service, so they are stored in row order. The fixture
    // for "default" is the one read, since no active profile is set.
    for (const QString &id : liked) await(settings().setFavorite(id, true));
    QCOMPARE(idsOf(await(settings().getFavoriteSongs())), expected);
  }

  // ---- maintenance ------------------------------------------------------------------------

  void removeSongIdFromCollectionsExactIdOnce() {
    // Only the first "x" goes: the second stays and "server_x" is a different id here, which
    // leaves server_x,x.
    store().setStringList(QStringLiteral("favorite_songs_default"), list("x,server_x,x"));
    setPlaylists(QStringLiteral("default"), {list("x,a,x"), list("a"), list("local_x")});
    // The other profile has the same song in a playlist. Removal works on the active profile
    // alone, so this one must still read "[x]".
    setPlaylists(QStringLiteral("other"), {list("x")});
    setStreamed(QStringLiteral("default"), list("x,y"));
    await(settings().removeSongIdFromCollections(QStringLiteral("x")));
    QCOMPARE(store().getStringList(QStringLiteral("favorite_songs_default")), list("server_x,x"));
    // In the first playlist x,a,x becomes a,x; the others do not contain the exact id and keep
    // their contents.
    QCOMPARE(playlistSongIds(QStringLiteral("default")), (QStringList{"[a,x]", "[a]", "[local_x]"}));
    QCOMPARE(playlistSongIds(QStringLiteral("other")), QStringList{"[x]"});
    QCOMPARE(streamedIds(QStringLiteral("default")), list("y"));
  }

  // A dead entry is dropped and every form of its id leaves the liked songs and playlists of
  // every profile; unreferenced streamed metadata goes with it.
  void cleanupDropsDeadEntriesEverywhere() {
    const QString kept = makeFile(QStringLiteral("kept.mp3"));
    // The file of "server_x" is never created. Its forms x, local_x and server_x all refer to the
    // same song, so all of them have to leave the collections.
    setLibrary(QStringLiteral("default"), {entry(QStringLiteral("server_x"), m_dir->filePath(QStringLiteral("deleted.mp3"))),
                                            entry(QStringLiteral("k"), kept)});
    store().setStringList(QStringLiteral("favorite_songs_default"), list("x,k,s1"));
    // This profile has no library of its own, yet its likes still name the dead song, here in two
    // forms.
    store().setStringList(QStringLiteral("favorite_songs_other"), list("local_x,server_x,q"));
    setPlaylists(QStringLiteral("default"), {list("k,x"), list("k")});
    setPlaylists(QStringLiteral("other"), {list("server_x,s2")});
    setStreamed(QStringLiteral("default"), list("s1,orphan"));
    setStreamed(QStringLiteral("other"), list("s2,orphan"));

    // The result counts dropped library entries only: one, although ids were also taken out of two
    // liked lists and two playlists.
    QCOMPARE(await(settings().cleanupLibrary()), 1);
    QCOMPARE(storedLibraryIds(QStringLiteral("default")), list("k"));
    QCOMPARE(idsOf(await(settings().getLocalSongs())), list("k"));
    QCOMPARE(store().getStringList(QStringLiteral("favorite_songs_default")), list("k,s1"));
    QCOMPARE(store().getStringList(QStringLiteral("favorite_songs_other")), list("q"));
    QCOMPARE(playlistSongIds(QStringLiteral("default")), (QStringList{"[k]", "[k]"}));
    QCOMPARE(playlistSongIds(QStringLiteral("other")), QStringList{"[s2]"});
    // "s1" stays because it is liked and, in the other profile, "s2" because a playlist names it.
    // "orphan" is named by neither and is removed from both.
    QCOMPARE(streamedIds(QStringLiteral("default")), list("s1"));
    QCOMPARE(streamedIds(QStringLiteral("other")), list("s2"));
  }

  void cleanupSurvivors_data() {
    QTest::addColumn<QStringList>("files");       // files to create (relative)
    // After the equals sign, a leading blank asks for a padded path and "!" for one that is not
    // placed in the folder. Commas part the specs, so a path cannot contain one.
    QTest::addColumn<QStringList>("entries");     // "id=relative path"; a leading "!" means absolute as given
    QTest::addColumn<QStringList>("expectedKept");
    QTest::addColumn<int>("expectedCount");
    QTest::newRow("nothing to drop") << list("a.mp3,b.ogg") << list("a=a.mp3,b=b.ogg") << list("a,b") << 0;
    QTest::newRow("case and slash duplicates: first kept")
        << list("Song.mp3") << list("1=Song.mp3,2=SONG.MP3,3=Song.mp3") << list("1") << 2;
    // The file exists, so it is the name and not the disk that rules the entry out.
    QTest::newRow("cache left-over dropped although it exists")
        << list("libCachedImageData7.mp3,a.mp3") << list("c=libCachedImageData7.mp3,a=a.mp3") << list("a") << 1;
    QTest::newRow("text file dropped") << list("notes.txt,a.mp3") << list("t=notes.txt,a=a.mp3") << list("a") << 1;
    QTest::newRow("upper-case extension survives") << list("B.FLAC") << list("b=B.FLAC") << list("b") << 0;
    QTest::newRow("long extension dropped") << list("a.mp3") << list("a=a.mp3,x=!/no.such/thing") << list("a") << 1;
    // The clean-up trims a path before looking for the file. getLocalSongs() tests it untrimmed
    // and hides such an entry, but hiding must not turn into deletion.
    QTest::newRow("padded path survives") << list("a.mp3") << list("a= a.mp3") << list("a") << 0;
    // "e=!" leaves an empty path once the mark is taken off. It can name no file, so the entry
    // goes.
    QTest::newRow("empty path dropped") << list("a.mp3") << list("a=a.mp3,e=!") << list("a") << 1;
    QTest::newRow("missing file dropped") << list("a.mp3") << list("m=gone.mp3,a=a.mp3") << list("a") << 1;
    // A path read with a replacement character (damaged bytes) names no file that can be looked
    // for: the entry, its likes and playlist places wait for the stored value to be mended.
    QTest::newRow("path with a replacement character kept")
        << list("a.mp3") << list(QStringLiteral("r=b") + QChar(0xFFFD) + QStringLiteral(".mp3,a=a.mp3"))
        << list("r,a") << 0;
  }

  void cleanupSurvivors() {
    QFETCH(QStringList, files);
    QFETCH(QStringList, entries);
    QFETCH(QStringList, expectedKept);
    QFETCH(int, expectedCount);
    for (const QString &file : files) makeFile(file);
    json::array array;
    for (const QString &spec : entries) {
      // The id is what stands before the first equals sign, and everything after it is the path,
      // further equals signs included.
      const QString id = spec.section(u'=', 0, 0);
      QString path = spec.section(u'=', 1);
      // The marks are checked before the ordinary case, because that one joins the path to the
      // folder. "SONG.MP3" is the single spec that also gets backslashes, to make a duplicate that
      // differs in both case and slashes.
      if (path.startsWith(u'!')) path = path.mid(1);
      else if (path.startsWith(u' ')) path = QStringLiteral(" ") + m_dir->filePath(path.trimmed()) + QStringLiteral("  ");
      else if (path == QStringLiteral("SONG.MP3")) path = m_dir->path().replace(u'/', u'\\') + QStringLiteral("\\") + path;
      else path = m_dir->filePath(path);
      array.emplace_back(entry(id, path));
    }
    // Written with extra blanks so that any rewrite shows.
    const QString stored = QStringLiteral(" ") + JsonForm::serialize(array) + QStringLiteral(" ");
    store().setString(QStringLiteral("local_songs_default"), stored);
    QCOMPARE(await(settings().cleanupLibrary()), expectedCount);
    // With nothing to drop, the blanks around the list must still be there: parsing and writing
    // the same entries again would lose them.
    if (expectedCount == 0) QCOMPARE(store().getString(QStringLiteral("local_songs_default")), stored);
    QCOMPARE(storedLibraryIds(QStringLiteral("default")), expectedKept);
  }

  // Files a caller has just seen spare the existence test of exactly those paths; every other
  // entry is still tested on disk.
  void seenFilesStandInForTheExistenceTest_data() {
    QTest::addColumn<QStringList>("files");     // files to create (relative)
    QTest::addColumn<QStringList>("entries");   // "id=relative path"
    QTest::addColumn<QStringList>("seen");      // relative paths handed over as seen
    // The listing and the clean-up get separate columns because they can differ: an entry can be
    // hidden from the list and still be kept in the store.
    QTest::addColumn<QStringList>("listed");    // ids getLocalSongs lists
    QTest::addColumn<QStringList>("kept");      // ids the clean-up keeps
    QTest::newRow("seen and unseen files both stay")
        << list("in/a.mp3,out/b.mp3") << list("a=in/a.mp3,b=out/b.mp3") << list("in/a.mp3") << list("a,b")
        << list("a,b");
    // "gone.mp3" lies in the same folder as a seen file but was not seen itself. Being absent from
    // the set does not settle its fate; the disk is asked, and the file is not there.
    QTest::newRow("an unseen missing file goes")
        << list("in/a.mp3") << list("a=in/a.mp3,g=in/gone.mp3") << list("in/a.mp3") << list("a") << list("a");
    // The missing entry comes first: it hides the listed file, and only the listed file is kept.
    QTest::newRow("a seen file in another letter case does not stand for a missing one")
        << list("in/a.mp3") << list("g=in/A.mp3,a=in/a.mp3") << list("in/a.mp3") << QStringList() << list("a");
    // An empty set is no claim that the folder is empty. "a" is tested on disk and stays.
    QTest::newRow("nothing seen: every file tested")
        << list("in/a.mp3") << list("a=in/a.mp3,g=in/gone.mp3") << QStringList() << list("a") << list("a");
  }

  void seenFilesStandInForTheExistenceTest() {
    QFETCH(QStringList, files);
    QFETCH(QStringList, entries);
    QFETCH(QStringList, seen);
    QFETCH(QStringList, listed);
    QFETCH(QStringList, kept);
    for (const QString &file : files) makeFile(file);
    QList<json::object> library;
    for (const QString &spec : entries)
      library.append(entry(spec.section(u'=', 0, 0), m_dir->filePath(spec.section(u'=', 1))));
    // The set holds absolute paths in the same spelling as the entries, since a match has to be
    // exact. It is handed over as a shared pointer, so both calls use the one set.
    auto seenPaths = std::make_shared<QSet<QString>>();
    for (const QString &path : seen) seenPaths->insert(m_dir->filePath(path));
    // Two profiles: the clean-up covers every profile, not only the active one.
    for (const QString &profile : {QStringLiteral("default"), QStringLiteral("other")}) setLibrary(profile, library);
    QCOMPARE(idsOf(await(settings().getLocalSongs(seenPaths))), listed);
    // Both profiles have the same library, so the count is twice the number dropped from one: with
    // two entries and one kept it is 2.
    QCOMPARE(await(settings().cleanupLibrary(seenPaths)), 2 * int(entries.size() - kept.size()));
    for (const QString &profile : {QStringLiteral("default"), QStringLiteral("other")})
      QCOMPARE(storedLibraryIds(profile), kept);
  }

  // Stored lists in every form the store may hold: the clean-up keeps or drops the same entries
  // and leaves a list with nothing to drop exactly as it was. "%1" stands for the folder, which
  // holds a.mp3 and şarkı.mp3.
  void cleanupReadsEveryFormOfTheList_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("expectedKept");
    // The nested object has its own path and id, naming a file that does not exist. If these were
    // taken for the entry's, a living song would be dropped.
    QTest::newRow("members nested in an entry are not its own")
        << R"([{"id":"a","path":"%1/a.mp3","extra":{"path":"%1/gone.mp3","id":7,"more":[1,{"path":""}]}}])"
        << list("a");
    QTest::newRow("escaped non-ASCII path") << R"([{"id":"s","path":"%1\/\u015fark\u0131.mp3"}])" << list("s");
    QTest::newRow("numeric id") << R"([{"id":5,"path":"%1/a.mp3"}])" << list("5");
    // A dead entry whose id is a number has to be dropped like any other, and the id must not stop
    // the clean-up.
    QTest::newRow("numeric id of a dead entry")
        << R"([{"id":5,"path":"%1/gone.mp3"},{"id":"a","path":"%1/a.mp3"}])" << list("a");
    QTest::newRow("element that is not an object") << R"([7,{"id":"a","path":"%1/a.mp3"}])" << list("a");
    // An entry without a path can never be played or found, so it is treated as dead.
    QTest::newRow("entry without a path") << R"([{"id":"x"},{"id":"a","path":"%1/a.mp3"}])" << list("a");
    QTest::newRow("path that is not text") << R"([{"id":"x","path":5},{"id":"a","path":"%1/a.mp3"}])" << list("a");
    QTest::newRow("empty list") << QStringLiteral(" [ ] ") << QStringList();
  }

  void cleanupReadsEveryFormOfTheList() {
    QFETCH(QString, stored);
    QFETCH(QStringList, expectedKept);
    makeFile(QStringLiteral("a.mp3"));
    makeFile(QStringLiteral("şarkı.mp3"));
    // The row for the empty list has no place marker, and arg() would print a warning on such a
    // text, so it is used as it stands.
    const QString text = stored.contains(u'%') ? stored.arg(m_dir->path()) : stored;
    store().setString(QStringLiteral("local_songs_default"), text);
    // Elements of all kinds are counted, so a dropped number in the list adds to the result just
    // like a dead entry.
    const int entries = int(JsonForm::parse(text).as_array().size());
    QCOMPARE(await(settings().cleanupLibrary()), entries - int(expectedKept.size()));
    QCOMPARE(storedLibraryIds(QStringLiteral("default")), expectedKept);
    // When all entries stay, the original spelling with its escapes and blanks must remain, not
    // merely an equivalent list.
    if (entries == expectedKept.size()) QCOMPARE(store().getString(QStringLiteral("local_songs_default")), text);
  }

  // A list long enough to be read in several pieces, with non-ASCII text across the joins.
  void cleanupOfALongNonAsciiList() {
    QList<json::object> library;
    // Several letters here take two bytes in UTF-8. Over 400 entries a piece may well end in the
    // middle of one, and a path damaged there would make a living file look gone.
    for (int i = 0; i < 400; ++i)
      library.append(entry(QStringLiteral("ş%1").arg(i), makeFile(QStringLiteral("şarkı çalışması %1 ğüö.mp3").arg(i))));
    setLibrary(QStringLiteral("default"), library);
    const QString before = store().getString(QStringLiteral("local_songs_default")).value();
    QCOMPARE(await(settings().cleanupLibrary()), 0);
    QCOMPARE(store().getString(QStringLiteral("local_songs_default")).value(), before);
    // The last file is removed so that the dropped entry is at the end of the list, in its last
    // piece.
    QVERIFY(QFile::remove(m_dir->filePath(QStringLiteral("şarkı çalışması 399 ğüö.mp3"))));
    QCOMPARE(await(settings().cleanupLibrary()), 1);
    library.removeLast();
    json::array expected;
    for (const auto &e : library) expected.emplace_back(e);
    // The text left after one drop has to be exactly what serialising the other 399 entries gives:
    // none damaged at a join, none out of order.
    QCOMPARE(store().getString(QStringLiteral("local_songs_default")).value(), JsonForm::serialize(expected));
  }

  // Two entries for one file under one id: the duplicate goes, the id stays in the collections.
  void cleanupKeepsIdsOfSurvivingEntries() {
    const QString a = makeFile(QStringLiteral("a.mp3"));
    // The second entry is a duplicate by comparison form and shares the id of the first. Only ids
    // that no remaining entry carries may be taken out of the likes.
    setLibrary(QStringLiteral("default"), {entry(QStringLiteral("a"), a), entry(QStringLiteral("a"), a.toUpper())});
    store().setStringList(QStringLiteral("favorite_songs_default"), list("a"));
    QCOMPARE(await(settings().cleanupLibrary()), 1);
    QCOMPARE(storedLibraryIds(QStringLiteral("default")), list("a"));
    QCOMPARE(store().getStringList(QStringLiteral("favorite_songs_default")), list("a"));
  }

  void cleanupSurvivesABrokenProfile() {
    // The broken value must neither stop the run nor be overwritten. The count of 1 comes from the
    // good profile alone.
    store().setString(QStringLiteral("local_songs_broken"), QStringLiteral("[{"));
    setLibrary(QStringLiteral("good"), {entry(QStringLiteral("g"), m_dir->filePath(QStringLiteral("gone.mp3")))});
    QCOMPARE(await(settings().cleanupLibrary()), 1);
    QCOMPARE(store().getString(QStringLiteral("local_songs_broken")), QStringLiteral("[{"));
    QVERIFY(storedLibraryIds(QStringLiteral("good")).isEmpty());
  }

  // Streamed metadata named only by a playlist value that cannot be read is kept in set_aside
  // before the prune removes it.
  void pruneKeepsMetadataOfUnreadablePlaylists() {
    // The dead entry gives the clean-up something to drop, and the prune of streamed details takes
    // place in that same run.
    setLibrary(QStringLiteral("default"), {entry(QStringLiteral("g"), m_dir->filePath(QStringLiteral("gone.mp3")))});
    // The text does name "s", but it breaks off before the list is closed, so the prune cannot see
    // the reference and takes the details of "s" for unused.
    store().setString(QStringLiteral("playlists_default"), QStringLiteral("[{\"songIds\":[\"s\"]"));
    setStreamed(QStringLiteral("default"), list("s"));
    const QString before = *store().getString(QStringLiteral("streamed_songs_meta_default"));
    QCOMPARE(await(settings().cleanupLibrary()), 1);
    QVERIFY(streamedIds(QStringLiteral("default")).isEmpty());
    const auto aside = store().setAsideEntries();
    QCOMPARE(aside.size(), 1);
    // The value kept is the full object from before the prune, which allows the details to be
    // recovered if the playlist is repaired.
    QCOMPARE(aside[0].value, PreferenceStore::Value(before));
  }

  void migrateStoredPaths_data() {
    QTest::addColumn<QString>("oldFolder");
    QTest::addColumn<QString>("newFolder");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("moved") << "/home/u/Music" << "/data/Songs" << "/home/u/Music/a.mp3" << "/data/Songs/a.mp3";
    // Separators at the end of either folder are dropped first; otherwise the new path would
    // contain two in a row or none at all.
    QTest::newRow("trailing separators ignored") << "/home/u/Music/" << "/data/Songs\\" << "/home/u/Music/x/a.mp3" << "/data/Songs/x/a.mp3";
    // Apart from the last separator both folders are the same, so the paths must come out
    // unchanged.
    QTest::newRow("only a trailing separator differs") << "/home/u/Music" << "/home/u/Music/" << "/home/u/Music/a.mp3" << "/home/u/Music/a.mp3";
    // The part after the old folder is copied as it is, so a path with backslashes keeps them.
    QTest::newRow("backslashes kept") << "C:\\Users\\u\\Music" << "D:\\Songs" << "C:\\Users\\u\\Music\\a.mp3" << "D:\\Songs\\a.mp3";
    // "/home/u/Music" is also the beginning of "/home/u/Music2". The match has to end at a
    // separator, or files of the neighbouring folder would be moved to a path that does not exist.
    QTest::newRow("sibling folder untouched") << "/home/u/Music" << "/data/Songs" << "/home/u/Music2/a.mp3" << "/home/u/Music2/a.mp3";
    QTest::newRow("case-sensitive") << "/home/u/Music" << "/data/Songs" << "/home/u/music/a.mp3" << "/home/u/music/a.mp3";
  }

  void migrateStoredPaths() {
    QFETCH(QString, oldFolder);
    QFETCH(QString, newFolder);
    QFETCH(QString, path);
    QFETCH(QString, expected);
    for (const QString profile : {QStringLiteral("default"), QStringLiteral("p2")}) {
      setLibrary(profile, {entry(QStringLiteral("a"), path)});
      store().setString(QStringLiteral("downloaded_songs_meta_") + profile, QStringLiteral("{}"));
      // Download details are saved for the active profile, so it is switched before each save to
      // give both profiles a record.
      store().setString(QStringLiteral("active_profile"), profile);
      await(settings().saveDownloadedSongMeta(QStringLiteral("7"), QStringLiteral("T"), QStringLiteral("A"), QString(), path));
    }
    // This list holds song ids. An item that happens to look like a path in the old folder must
    // not be rewritten, as the last check shows.
    store().setStringList(QStringLiteral("downloaded_songs_default"), {path});
    await(settings().migrateStoredPaths(oldFolder, newFolder));
    for (const QString profile : {QStringLiteral("default"), QStringLiteral("p2")}) {
      store().setString(QStringLiteral("active_profile"), profile);
      const auto raw = await(settings().getLocalSongsRaw());
      QCOMPARE(JsonForm::textFormOf(raw[0], "path"), expected);
      // The local path sits in JSON inside a text member, so the migration has to open, change and
      // write back the inner text. It is parsed here a second time to check that.
      const QString inner = await(settings().getDownloadedSongMeta()).value(QStringLiteral("7"));
      QCOMPARE(JsonForm::textFormOf(JsonForm::parse(inner).as_object(), "localPath"), expected);
    }
    QCOMPARE(store().getStringList(QStringLiteral("downloaded_songs_default")), QStringList{path});
  }

  // A profile whose library cannot be decoded is skipped, its value kept and a copy set aside;
  // the other profiles' paths are still rewritten, by the prefix rule and by moved file.
  void pathRewritesSkipOnlyAnUnreadableProfile() {
    store().setString(QStringLiteral("local_songs_broken"), QStringLiteral("oops"));
    // One entry for each kind of rewrite: the first lies in the moved folder "/a", and the second
    // is matched as a single file.
    setLibrary(QStringLiteral("good"), {entry(QStringLiteral("a"), QStringLiteral("/a/x.mp3")),
                                        entry(QStringLiteral("b"), QStringLiteral("/c/y.mp3"))});
    await(settings().migrateStoredPaths(QStringLiteral("/a"), QStringLiteral("/b")));
    // The old path is given in another letter case than the stored "/c/y.mp3" and still matches.
    // The target is taken as given, including the number that was added to its name.
    await(settings().rewriteMovedPaths({{QStringLiteral("/C/Y.mp3"), QStringLiteral("/b/y (2).mp3")}}));
    store().setString(QStringLiteral("active_profile"), QStringLiteral("good"));
    const auto raw = await(settings().getLocalSongsRaw());
    QCOMPARE(JsonForm::textFormOf(raw[0], "path"), QStringLiteral("/b/x.mp3"));
    QCOMPARE(JsonForm::textFormOf(raw[1], "path"), QStringLiteral("/b/y (2).mp3"));
    QCOMPARE(store().getString(QStringLiteral("local_songs_broken")), QStringLiteral("oops"));
    const auto aside = store().setAsideEntries();
    // Two rewrites ran over the broken value. The test looks at the first set-aside entry and
    // leaves open whether the second run added another.
    QVERIFY(!aside.isEmpty());
    QCOMPARE(aside[0].key, QStringLiteral("local_songs_broken"));
    QCOMPARE(aside[0].value, PreferenceStore::Value(QStringLiteral("oops")));
  }

  // Playlists made within one millisecond get different ids of the same form, so renaming or
  // deleting one leaves the other alone.
  void playlistIdsAreNeverHandedOutTwice() {
    // As many ids as creations proves that none was repeated, even when several playlists were
    // created in the same millisecond.
    QSet<QString> ids;
    for (int i = 0; i < 20; ++i) ids.insert(await(settings().createPlaylist(QStringLiteral("P%1").arg(i))).id());
    QCOMPARE(ids.size(), 20);
    for (const QString &id : ids) QVERIFY2(QRegularExpression(QStringLiteral("^pl_\\d+$")).match(id).hasMatch(), qPrintable(id));
    const QList<Playlist> made = await(settings().getPlaylists());
    await(settings().renamePlaylist(made[0].id(), QStringLiteral("Renamed")));
    await(settings().deletePlaylist(made[1].id()));
    const QList<Playlist> after = await(settings().getPlaylists());
    QCOMPARE(after.size(), 19);
    QCOMPARE(after[0].name(), QStringLiteral("Renamed"));
    // With the second playlist gone, "P2" moves up to position 1. Had two playlists shared an id,
    // the rename or the deletion would have changed more than one of them.
    QCOMPARE(after[1].name(), QStringLiteral("P2"));
  }

  // Entries added while the clean-up tests the files are never lost: the clean-up writes only
  // over the list it tested, and leaves a list that keeps changing for its next run.
  void cleanupNeverWritesOverEntriesAddedMeanwhile() {
    setLibrary(QStringLiteral("default"), {entry(QStringLiteral("dead"), m_dir->filePath(QStringLiteral("gone.mp3")))});
    QStringList added;
    QTimer adder;
    // Each time the timer fires it writes a whole new list: the songs added so far, the dead entry
    // again and one new song with a real file. The list the clean-up has read is then out of date.
    QObject::connect(&adder, &QTimer::timeout, [&] {
      const QString id = QStringLiteral("n%1").arg(added.size());
      QList<json::object> entries;
      for (const QString &existing : std::as_const(added)) entries.append(entry(existing, m_dir->filePath(existing + QStringLiteral(".mp3"))));
      entries.append(entry(QStringLiteral("dead"), m_dir->filePath(QStringLiteral("gone.mp3"))));
      entries.append(entry(id, makeFile(id + QStringLiteral(".mp3"))));
      added.append(id);
      setLibrary(QStringLiteral("default"), entries);
    });
    // An interval of 0 fires whenever the event loop runs, which it does while the clean-up is
    // awaited, so changes arrive between its reading and its writing.
    adder.start(0);
    await(settings().cleanupLibrary());
    adder.stop();
    const QStringList stored = storedLibraryIds(QStringLiteral("default"));
    // After the disturbed run only the added songs are checked. Whether the dead entry is still
    // there depends on timing and is left open.
    for (const QString &id : std::as_const(added)) QVERIFY2(stored.contains(id), qPrintable(id + QStringLiteral(" was lost")));
    await(settings().cleanupLibrary());  // undisturbed, the dead entry goes
    // With the timer stopped the list holds still, so this run can write its result: all added
    // songs in order, and the dead one gone.
    QCOMPARE(storedLibraryIds(QStringLiteral("default")), added);
  }

  // Entries inside a folder that is missing or was not listed in full stay, with their likes
  // and playlist entries; entries elsewhere are still cleaned.
  void cleanupKeepsEntriesOfUnavailableFolders() {
    // This folder is never created, as with a drive that is not connected. Its file fails the
    // existence test exactly like a deleted one, and only the folder list passed below tells them
    // apart.
    const QString gone = m_dir->filePath(QStringLiteral("unplugged"));
    setLibrary(QStringLiteral("default"), {entry(QStringLiteral("u"), gone + QStringLiteral("/Sub/u.mp3")),
                                            entry(QStringLiteral("d"), m_dir->filePath(QStringLiteral("deleted.mp3")))});
    store().setStringList(QStringLiteral("favorite_songs_default"), list("u,d"));
    setPlaylists(QStringLiteral("default"), {list("u,d")});
    // The folder is given in capitals and with a slash at the end, so it has to be matched by
    // comparison form. It also covers the file in its subfolder; the entry outside it is the one
    // that is counted.
    QCOMPARE(await(settings().cleanupLibrary({}, {gone.toUpper() + QStringLiteral("/")})), 1);
    QCOMPARE(storedLibraryIds(QStringLiteral("default")), list("u"));
    QCOMPARE(store().getStringList(QStringLiteral("favorite_songs_default")), list("u"));
    QCOMPARE(playlistSongIds(QStringLiteral("default")), QStringList{"[u]"});
  }

  // A library that cannot be decoded hides only the local songs of a collection: its streamed
  // songs still resolve.
  void collectionsResolveOverAnUnreadableLibrary() {
    store().setString(QStringLiteral("local_songs_default"), QStringLiteral("[{"));
    setStreamed(QStringLiteral("default"), list("s"));
    // One id can be found among the streamed songs and the other only in the unreadable library.
    // The second is left out, and no error reaches the caller.
    setPlaylists(QStringLiteral("default"), {list("s,local_1")});
    store().setStringList(QStringLiteral("favorite_songs_default"), list("local_1,s"));
    QCOMPARE(idsOf(await(settings().resolvePlaylistToSongs(QStringLiteral("pl_1")))), list("s"));
    QCOMPARE(idsOf(await(settings().getFavoriteSongs())), list("s"));
  }

  // All data lives in the store: a second instance sees what the first wrote.
  void instancesShareTheStore() {
    // The second service is created before the playlist, so it can know of it only by reading the
    // store when asked.
    SettingsService other(m_store.get());
    const Playlist p = await(settings().createPlaylist(QStringLiteral("Shared")));
    QCOMPARE(await(other.getPlaylist(p.id()))->name(), QStringLiteral("Shared"));
  }
};

QTEST_GUILESS_MAIN(SettingsServiceTest)
#include "settings_service_test.moc"
