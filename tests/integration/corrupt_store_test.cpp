// The program started over a damaged preference store, through the real start-up (media
// engine, theme, library migration, root, window, the screens' first loads): for every key
// holding malformed JSON, a wrong kind, invalid UTF-8 or a huge value, and for a damaged or
// foreign file, the window shows, the screens finish loading, nothing readable is lost, and
// every value that could not be read is still where it was or set aside unchanged.

#include "app/app_root.h"
#include "app/startup.h"
#include "app/virel_application.h"
#include "foundation/guarded.h"
#include "models/json_form.h"
#include "models/profile.h"
#include "models/song.h"
#include "platform/paths.h"
#include "screens/downloads_screen.h"
#include "screens/home_screen.h"
#include "services/download_service.h"
#include "services/preference_store.h"
#include "support/root_permissions.h"
#include "support/store_file.h"
#include "support/test_support.h"
#include "support/window_steps.h"

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

using TestSupport::RawRow;

namespace {

const QString kProfile = QStringLiteral("profile_1");

QString playlistsJson(int songCount) {
  QStringList ids{QStringLiteral("local_a"), QStringLiteral("local_b"), QStringLiteral("local_c")};
  for (int i = 3; i < songCount; ++i) ids.append(QStringLiteral("server_%1").arg(i));
  QStringList quoted;
  for (const QString &id : std::as_const(ids)) quoted.append(u'"' + id + u'"');
  return QStringLiteral("[{\"id\":\"pl_1\",\"name\":\"Mix\",\"songIds\":[%1],\"createdAt\":\"2024-05-01T13:45:12.123\"}]")
      .arg(quoted.join(u','));
}

// The stored values of a user with one profile, three local songs, a playlist, liked songs
// (one streamed), a downloaded song and appearance settings.
QList<RawRow> baseline(const QString &music) {
  const auto local = [&](const char *id, const char *name) {
    return QStringLiteral("{\"id\":\"%1\",\"title\":\"%2\",\"artist\":\"Cihaz\",\"album\":\"\",\"path\":\"%3/%2.mp3\"}")
        .arg(QLatin1String(id), QLatin1String(name), music);
  };
  const Song streamed(QStringLiteral("s1"), QStringLiteral("Streamed"), QStringLiteral("Artist"), QString(), 1000,
                      std::nullopt, QStringLiteral("http://127.0.0.1:1/s1"), QString());
  boost::json::object meta;
  meta["s1"] = streamed.toMeta();
  return {
      {QStringLiteral("profiles"), QStringLiteral("text"),
       QStringLiteral("[{\"id\":\"profile_1\",\"name\":\"Ada\",\"createdAt\":\"2024-05-01T13:45:12.123\"}]")},
      {QStringLiteral("active_profile"), QStringLiteral("text"), kProfile},
      {QStringLiteral("local_songs_") + kProfile, QStringLiteral("text"),
       u'[' + local("local_a", "a") + u',' + local("local_b", "b") + u',' + local("local_c", "c") + u']'},
      {QStringLiteral("playlists_") + kProfile, QStringLiteral("text"), playlistsJson(3)},
      {QStringLiteral("favorite_songs_") + kProfile, QStringLiteral("list"), QStringLiteral("[\"local_a\",\"s1\"]")},
      {QStringLiteral("streamed_songs_meta_") + kProfile, QStringLiteral("text"), JsonForm::serialize(meta)},
      {QStringLiteral("downloaded_songs_") + kProfile, QStringLiteral("list"), QStringLiteral("[\"x\"]")},
      {QStringLiteral("downloaded_songs_meta_") + kProfile, QStringLiteral("text"),
       QStringLiteral("{\"x\":\"{\\\"title\\\":\\\"X\\\",\\\"artist\\\":\\\"Y\\\",\\\"album\\\":\\\"\\\","
                      "\\\"localPath\\\":\\\"%1/c.mp3\\\"}\"}")
           .arg(music)},
      {QStringLiteral("server_address"), QStringLiteral("text"), QStringLiteral("http://127.0.0.1:3001")},
      {QStringLiteral("ui_scale"), QStringLiteral("double"), 1.2},
      {QStringLiteral("accent_color"), QStringLiteral("integer"), qint64(0xFF3366FF)},
      {QStringLiteral("app_locale"), QStringLiteral("text"), QStringLiteral("en")},
      {QStringLiteral("library_migrated_v2"), QStringLiteral("boolean"), 1},
  };
}

// How the file holds a row: kind and the value's bytes (NULL: none).
std::optional<std::pair<QString, QByteArray>> rowInFile(const QString &file, const QString &key) {
  const QVariant kind = TestSupport::sqlScalar(file, QStringLiteral("SELECT kind FROM preferences WHERE key = '%1'").arg(key));
  if (!kind.isValid()) return std::nullopt;
  return std::pair{kind.toString(),
                   TestSupport::sqlScalar(file, QStringLiteral("SELECT CAST(value AS BLOB) FROM preferences WHERE key = '%1'").arg(key))
                       .toByteArray()};
}

// The bytes SQLite gives for a value written from `value` (a whole REAL reads as "0.0").
QByteArray bytesOf(const QVariant &value) {
  if (value.typeId() == QMetaType::Double && value.toDouble() == std::floor(value.toDouble()))
    return QByteArray::number(value.toDouble(), 'f', 1);
  return value.typeId() == QMetaType::QByteArray ? value.toByteArray() : value.toString().toUtf8();
}

}  // namespace

class CorruptStoreTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { Guarded::installHooks(); }
  // A row that failed half-way still ends its run, so the next one starts over no run at work.
  void cleanup() {
    if (m_session) stop();
  }

  void damagedKeyStillStarts_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QVariant>("value");
    const QString p = kProfile;
    const QByteArray hugeGarbage = QByteArray("[{\"id\":") + QByteArray(6 << 20, 'x');
    const struct {
      const char *name;
      QString key;
      const char *kind;
      QVariant value;
    } rows[] = {
        {"profiles: numbers", QStringLiteral("profiles"), "text", QStringLiteral("[1,2,3]")},
        {"profiles: SQL NULL", QStringLiteral("profiles"), "text", QVariant()},
        {"profiles: unknown kind", QStringLiteral("profiles"), "profile-list", QStringLiteral("[]")},
        {"profiles: not JSON", QStringLiteral("profiles"), "text", QStringLiteral("[{\"id\":")},
        {"active profile: a number", QStringLiteral("active_profile"), "integer", qint64(1)},
        {"active profile: of no profile", QStringLiteral("active_profile"), "text", QStringLiteral("profile_gone")},
        {"active profile: empty", QStringLiteral("active_profile"), "text", QByteArray("")},
        {"active profile: invalid UTF-8", QStringLiteral("active_profile"), "text", QByteArray("profile_\xff\xfe1")},
        {"active profile: 10 MB", QStringLiteral("active_profile"), "text", QByteArray(10 << 20, 'p')},
        {"local songs: not JSON", QStringLiteral("local_songs_") + p, "text", QStringLiteral("[{\"id\": 7")},
        {"local songs: wrong kind", QStringLiteral("local_songs_") + p, "list", QStringLiteral("[\"a\"]")},
        {"local songs: invalid UTF-8", QStringLiteral("local_songs_") + p, "text", QByteArray("[{\"id\":\"\xff\xfe\"}]")},
        {"local songs: huge and broken", QStringLiteral("local_songs_") + p, "text", hugeGarbage},
        {"local songs: cut short, readable entries", QStringLiteral("local_songs_") + p, "text", QByteArray("%cut")},
        {"local songs: a list of numbers", QStringLiteral("local_songs_") + p, "text", QStringLiteral("[1,2,3]")},
        {"local songs: an integer", QStringLiteral("local_songs_") + p, "integer", qint64(5)},
        {"local songs: nested 100,000 deep", QStringLiteral("local_songs_") + p, "text",
         QByteArray(100000, '[') + QByteArray(100000, ']')},
        {"local songs: 50 MB of garbage", QStringLiteral("local_songs_") + p, "text", QByteArray(50 << 20, '#')},
        // The stored library's bytes as a BLOB instead of a text, with a bad byte among them.
        {"local songs: a BLOB, readable entries", QStringLiteral("local_songs_") + p, "text blob", QByteArray("%bad")},
        {"local songs: a bad byte, readable entries", QStringLiteral("local_songs_") + p, "text", QByteArray("%bad")},
        {"local songs: details from tags, cut short, readable entries", QStringLiteral("local_songs_") + p, "text",
         QByteArray("%tags")},
        {"profiles: invalid UTF-8 id", QStringLiteral("profiles"), "text",
         QByteArray("[{\"id\":\"\xff\xfe\",\"name\":\"Ada\",\"createdAt\":\"2024-05-01T13:45:12.123\"}]")},
        {"profiles: invalid UTF-8 in the list", QStringLiteral("profiles"), "text",
         QByteArray("[{\"id\":\"profile_1\",\"name\":\"Ada\",\"createdAt\":\"2024-05-01T13:45:12.123\"}\xff\xfe]")},
        {"profiles: a BLOB", QStringLiteral("profiles"), "text blob",
         QByteArray("[{\"id\":\"profile_1\",\"name\":\"Ad\xff\",\"createdAt\":\"2024-05-01T13:45:12.123\"}]")},
        {"playback place: 5 MB", QStringLiteral("playback_place"), "text", QByteArray(5 << 20, '{')},
        {"playlists: not JSON", QStringLiteral("playlists_") + p, "text", QStringLiteral("[{\"songIds\":")},
        {"playlists: a number", QStringLiteral("playlists_") + p, "integer", qint64(5)},
        {"playlists: invalid UTF-8", QStringLiteral("playlists_") + p, "text",
         QByteArray("[{\"id\":\"pl_1\",\"name\":\"Mi") + "\xc3\x28" + "x\",\"songIds\":[],\"createdAt\":\"2024-05-01T13:45:12.123\"}]"},
        {"playlists: huge", QStringLiteral("playlists_") + p, "text", playlistsJson(300000)},
        {"liked songs: not a list", QStringLiteral("favorite_songs_") + p, "list", QStringLiteral("[1,")},
        {"liked songs: a text", QStringLiteral("favorite_songs_") + p, "text", QStringLiteral("local_a")},
        {"streamed songs: not JSON", QStringLiteral("streamed_songs_meta_") + p, "text", QStringLiteral("{\"s1\":")},
        {"downloaded meta: an array", QStringLiteral("downloaded_songs_meta_") + p, "text", QStringLiteral("[]")},
        {"server address: a number", QStringLiteral("server_address"), "integer", qint64(3000)},
        {"server address: huge", QStringLiteral("server_address"), "text", QString(5 << 20, u'h')},
        {"music folder: invalid UTF-8", QStringLiteral("music_directory"), "text", QByteArray("@/unplugged/\xff\xfe")},
        {"scale: zero", QStringLiteral("ui_scale"), "double", 0.0},
        {"scale: a text", QStringLiteral("ui_scale"), "text", QStringLiteral("big")},
        {"accent: a text", QStringLiteral("accent_color"), "text", QStringLiteral("red")},
        {"language: invalid UTF-8", QStringLiteral("app_locale"), "text", QByteArray("e\xffn")},
        {"migration flag: a text", QStringLiteral("library_migrated_v2"), "text", QStringLiteral("yes")},
    };
    for (const auto &row : rows) QTest::newRow(row.name) << row.key << QString::fromLatin1(row.kind) << row.value;
  }

  void damagedKeyStillStarts() {
    QFETCH(QString, key);
    QFETCH(QString, kind);
    QFETCH(QVariant, value);
    const bool asBlob = kind.endsWith(QLatin1String(" blob"));
    if (asBlob) kind.chop(5);
    const QTemporaryDir &dir = newDir();
    prepareFolders(dir);
    const QString file = Paths::preferenceStoreFile();
    // "@" stands for the test's own folder (a songs folder must never be made elsewhere).
    if (value.typeId() == QMetaType::QByteArray && value.toByteArray().startsWith('@'))
      value = QVariant(dir.path().toUtf8() + value.toByteArray().mid(1));
    QList<RawRow> rows = baseline(m_music);
    // "%cut": the stored library cut off inside its last entry; the entries before it still read.
    if (value == QVariant(QByteArray("%cut"))) {
      for (const RawRow &row : std::as_const(rows))
        if (row.key == key) value = QVariant(row.value.toString().toUtf8().chopped(30));
    }
    // "%bad": the stored library with a byte that is not UTF-8 between its first two entries.
    if (value == QVariant(QByteArray("%bad"))) {
      for (const RawRow &row : std::as_const(rows))
        if (row.key == key) value = QVariant(row.value.toString().toUtf8().replace("},{", "}\xff,{"));
    }
    // "%tags": entries with the details read from their tags, cut off inside the last one's.
    if (value == QVariant(QByteArray("%tags"))) {
      for (const RawRow &row : std::as_const(rows))
        if (row.key == key)
          value = QVariant(row.value.toString().toUtf8().replace(
                               ".mp3\"}", ".mp3\",\"tags\":{\"title\":\"T\",\"track\":1,\"length\":1000}}").chopped(20));
    }
    rows.removeIf([&](const RawRow &row) { return row.key == key; });
    const QList<RawRow> untouched = rows;
    rows.append({key, kind, value, asBlob});
    QVERIFY(TestSupport::writeRawRows(file, rows));

    startAndWaitForTheScreens(file);
    QVERIFY(m_home && m_downloads);
    // The playlist shows whenever its value can be read.
    if (!key.startsWith(QLatin1String("playlists_")))
      QCOMPARE(m_home->playlists().size(), 1);
    // The active profile, with its data, stays active.
    QCOMPARE(m_session->root().profiles()->active()->id(), kProfile);
    // The songs in the folder show, also when their library value was damaged.
    if (!key.startsWith(QLatin1String("music_directory")))
      QTRY_COMPARE_WITH_TIMEOUT(m_home->localSongsModel()->count(), 3, 20000);
    // A song whose entry can still be read keeps its id (and so its like and its playlist
    // entry); the downloaded one its server title and artist.
    if (QByteArray(QTest::currentDataTag()).contains("readable entries")) {
      QCOMPARE(m_home->favoritesModel()->count(), 2);
      QStringList ids;
      for (int row = 0; row < m_home->localSongsModel()->count(); ++row) ids.append(m_home->localSongsModel()->idAt(row));
      QVERIFY2(ids.contains(QStringLiteral("local_a")) && ids.contains(QStringLiteral("local_b")), qPrintable(ids.join(u',')));
      QCOMPARE(m_home->playlists().value(0).songIds().size(), 3);
    }
    stop();

    // Nothing readable lost: every other value is in the file as it was.
    for (const RawRow &row : untouched) {
      const auto now = rowInFile(file, row.key);
      QVERIFY2(now, qPrintable(row.key + QStringLiteral(" is gone")));
      QCOMPARE(now->first, row.kind);
      QVERIFY2(now->second == bytesOf(row.value), qPrintable(row.key + QStringLiteral(" changed")));
    }
    // The damaged value is where it was, or set aside unchanged.
    const auto now = rowInFile(file, key);
    const bool inPlace = now && now->first == kind && now->second == bytesOf(value) && !value.isNull() &&
                         (!asBlob || TestSupport::sqlScalar(file, QStringLiteral("SELECT typeof(value) FROM preferences "
                                                                                 "WHERE key = '%1'").arg(key)).toString() == u"blob");
    bool setAside = false;
    for (const TestSupport::RawSetAside &aside : TestSupport::rawSetAside(file))
      setAside = setAside || (aside.key == key && aside.kind == kind && aside.isNull == value.isNull() &&
                              (value.isNull() || aside.bytes == bytesOf(value)) &&
                              (!asBlob || aside.storage == QLatin1String("blob")));
    QVERIFY2(inPlace || setAside, "the damaged value was changed without being kept");
    // Nothing was written for a profile that is not the user's.
    static const QStringList perProfile{QStringLiteral("local_songs_"), QStringLiteral("downloaded_songs_"),
                                        QStringLiteral("favorite_songs_"), QStringLiteral("playlists_"),
                                        QStringLiteral("streamed_songs_meta_")};
    const QString keys =
        TestSupport::sqlScalar(file, QStringLiteral("SELECT group_concat(key, '|') FROM preferences")).toString();
    for (const QString &stored : keys.split(u'|')) {
      for (const QString &prefix : perProfile) {
        if (stored.startsWith(prefix) && !stored.startsWith(QStringLiteral("downloaded_songs_meta_")))
          QVERIFY2(stored == prefix + kProfile, qPrintable(stored.left(80)));
      }
    }
    // Nor is any profile listed or stored under an id that did not read.
    for (const Profile &profile : m_finished.back().first->root().profiles()->profiles())
      QVERIFY2(!profile.id().contains(QChar::ReplacementCharacter), qPrintable(profile.id()));
    if (key == QLatin1String("profiles")) {
      const QString stored =
          TestSupport::sqlScalar(file, QStringLiteral("SELECT value FROM preferences WHERE key = 'profiles'")).toString();
      const boost::json::value list = JsonForm::parse(stored);
      for (const boost::json::value &profile : list.as_array())
        QVERIFY2(!JsonForm::textFormOf(profile.as_object(), "id").contains(QChar::ReplacementCharacter), qPrintable(stored));
    }
  }

  void damagedFileStillStarts_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("garbage") << "garbage";
    QTest::newRow("foreign database") << "foreign";
    QTest::newRow("cut short") << "truncated";
    QTest::newRow("no permission") << "locked";
  }

  void damagedFileStillStarts() {
    QFETCH(QString, how);
    const QTemporaryDir &dir = newDir();
    prepareFolders(dir);
    const QString file = Paths::preferenceStoreFile();
    if (how == QLatin1String("garbage")) {
      QVERIFY(TestSupport::writeFile(file, QByteArray("not a store ").repeated(5000)));
    } else if (how == QLatin1String("foreign")) {
      TestSupport::sqlScalar(file, QStringLiteral("CREATE TABLE photos (name TEXT)"));
      TestSupport::sqlScalar(file, QStringLiteral("INSERT INTO photos VALUES ('x')"));
    } else if (how == QLatin1String("locked")) {
      QVERIFY(TestSupport::writeRawRows(file, baseline(m_music)));
    } else {
      QList<RawRow> rows = baseline(m_music);
      rows.append({QStringLiteral("big"), QStringLiteral("text"), QString(400000, u'b')});
      QVERIFY(TestSupport::writeRawRows(file, rows));
      QByteArray bytes = TestSupport::readFile(file);
      QVERIFY(bytes.size() > 8192);
      bytes.truncate(bytes.size() / 2);
      bytes.replace(4096, 100, QByteArray(100, '\x7f'));  // a damaged page as well
      QVERIFY(TestSupport::writeFile(file, bytes));
    }
    const QByteArray before = TestSupport::readFile(file);
    const bool locked = how == QLatin1String("locked");
    if (locked) {
      QVERIFY2(m_permissionsApply, "permission bits cannot be made to apply to this test");
      QVERIFY(QFile::setPermissions(file, QFileDevice::Permissions()));
    }

    startAndWaitForTheScreens(file);
    QVERIFY(m_session->root().profiles()->active());
    // The window says where the file is and what became of it.
    QQuickItem *notice = WindowSteps::named(m_session->window()->contentItem(), QStringLiteral("storeNoticeText"));
    QVERIFY(notice);
    const QString told = notice->property("text").toString();
    QVERIFY2(told.contains(file), qPrintable(told));
    stop();
    const QString folder = QFileInfo(file).absolutePath();
    const QStringList aside = folder.isEmpty() ? QStringList()
                                               : QDir(folder).entryList({QStringLiteral("preferences.sqlite.unreadable-*")});
    if (locked) {
      // Left where it was, as it was: the user only has to give the permission back.
      QVERIFY(aside.isEmpty());
      QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
      QCOMPARE(TestSupport::readFile(file), before);
      // (In the language of a fresh start, as the store's own could not be read.)
      QVERIFY2(told.contains(QStringLiteral("Permission denied")), qPrintable(told));
      return;
    }
    QCOMPARE(aside.size(), 1);
    QCOMPARE(TestSupport::readFile(folder + u'/' + aside[0]), before);
    QVERIFY2(told.contains(folder + u'/' + aside[0]), qPrintable(told));
  }

 private:
  // A folder for one row's run, kept as long as the run (see stop()).
  const QTemporaryDir &newDir() {
    m_dirs.push_back(std::make_unique<QTemporaryDir>());
    return *m_dirs.back();
  }

  void prepareFolders(const QTemporaryDir &dir) {
    m_music = dir.filePath(QStringLiteral("music"));
    qputenv("VIREL_DATA_DIR", dir.filePath(QStringLiteral("data")).toUtf8());
    qputenv("VIREL_MUSIC_DIR", m_music.toUtf8());
    qputenv("VIREL_APP_DIR", dir.filePath(QStringLiteral("app")).toUtf8());
    for (const char *name : {"a", "b", "c"})
      QVERIFY(TestSupport::writeFile(m_music + u'/' + QLatin1String(name) + QStringLiteral(".mp3"), "ID3"));
    DownloadService::resetProcessStateForTests();
  }

  // The real start-up over the store at `file`, up to the end of the screens' first loads.
  void startAndWaitForTheScreens(const QString &file) {
    m_store = std::make_unique<PreferenceStore>(file);
    PreferenceStore::setInstance(m_store.get());
    m_session = std::make_unique<Startup::Session>();
    QQuickWindow *window = m_session->window();
    QVERIFY(window);
    QTRY_VERIFY_WITH_TIMEOUT(window->isExposed() || window->isVisible(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT((m_home = window->findChild<HomeScreenController *>()) != nullptr, 60000);
    QTRY_VERIFY_WITH_TIMEOUT((m_downloads = window->findChild<DownloadsScreenController *>()) != nullptr, 60000);
    // The profile first: the library's read for it ends the screens' loads (what was read
    // before the profile came is read anew).
    QTRY_VERIFY_WITH_TIMEOUT(m_session->root().profiles()->active().has_value(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!m_home->loading() && !m_downloads->loading() && WindowSteps::tabsLoaded(window), 120000);
  }

  // Ends a row's run: its window is hidden and its writes are on disk. The run itself is kept
  // until the end, as a program run keeps its services: requests it started (the secret
  // store's answer to the account load) may still arrive.
  void stop() {
    m_home = nullptr;
    m_downloads = nullptr;
    if (QQuickWindow *window = m_session->window()) {
      // The tabs' loads end first: a folder sync still running would write into the next
      // row's store (the process-wide one by then) and read its songs folder.
      QTRY_VERIFY_WITH_TIMEOUT(WindowSteps::tabsLoaded(window), 120000);
      window->hide();
    }
    m_store->flush();
    PreferenceStore::setInstance(nullptr);
    m_finished.push_back({std::move(m_session), std::move(m_store)});
  }

  QString m_music;
  std::vector<std::unique_ptr<QTemporaryDir>> m_dirs;  // destroyed last
  std::vector<std::pair<std::unique_ptr<Startup::Session>, std::unique_ptr<PreferenceStore>>> m_finished;
  std::unique_ptr<PreferenceStore> m_store;
  std::unique_ptr<Startup::Session> m_session;
  HomeScreenController *m_home = nullptr;
  DownloadsScreenController *m_downloads = nullptr;

 public:
  bool m_permissionsApply = false;
};

int main(int argc, char **argv) {
  // First of all, so that every thread of the test keeps to permission bits.
  const bool permissionsApply = TestSupport::dropPermissionOverride();
  VirelApplication app(argc, argv);
  CorruptStoreTest test;
  test.m_permissionsApply = permissionsApply;
  return QTest::qExec(&test, argc, argv);
}

#include "corrupt_store_test.moc"
