// The road of a user whose saved data was damaged or locked away, through the program's own
// window: the real root over a store file prepared on disk, a songs folder of real encoded
// files, libmpv with the null output.

#include "support/audio_fixtures.h"
#include "support/library_env.h"
#include "support/root_permissions.h"
#include "support/store_file.h"
#include "support/test_support.h"
#include "support/window_steps.h"

#include <QFile>
#if defined(QT_WIDGETS_LIB)
#include <QApplication>
#endif
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(VirelPlugin)

using TestSupport::RawRow;

using namespace WindowSteps;

namespace {

// The stored values of a user with one profile, "Ada", whose library holds `song` (liked, and
// in the playlist "Evening").
QList<RawRow> adasData(const QString &song) {
  return {
      {QStringLiteral("profiles"), QStringLiteral("text"),
       QStringLiteral(R"([{"id":"profile_1","name":"Ada","createdAt":"2024-05-01T13:45:12.123"}])")},
      {QStringLiteral("local_songs_profile_1"), QStringLiteral("text"),
       QStringLiteral(R"([{"id":"local_a","title":"Lullaby","artist":"Cihaz","album":"","path":"%1"}])").arg(song)},
      {QStringLiteral("playlists_profile_1"), QStringLiteral("text"),
       QStringLiteral(R"([{"id":"pl_1","name":"Evening","songIds":["local_a"],"createdAt":"2024-05-01T13:45:12.123"}])")},
      {QStringLiteral("favorite_songs_profile_1"), QStringLiteral("list"), QStringLiteral("[\"local_a\"]")},
      {QStringLiteral("library_migrated_v2"), QStringLiteral("boolean"), 1},
  };
}

// The program's data and songs folders in `dir`, with one real song; answers the song's path.
QString prepareFolders(const QTemporaryDir &dir) {
  const QString music = dir.filePath(QStringLiteral("music"));
  qputenv("VIREL_DATA_DIR", dir.filePath(QStringLiteral("data")).toUtf8());
  qputenv("VIREL_MUSIC_DIR", music.toUtf8());
  qputenv("VIREL_APP_DIR", dir.filePath(QStringLiteral("app")).toUtf8());
  DownloadService::resetProcessStateForTests();
  QDir().mkpath(music);
  const QString song = music + QStringLiteral("/Lullaby.mp3");
  const QString made = AudioFixtures::tone(QStringLiteral("mp3"), 2.0, QStringLiteral("Lullaby"));
  if (made.isEmpty() || !QFile::copy(made, song)) return QString();
  return song;
}

}  // namespace

class DamagedStoreRoadTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    qputenv("VIREL_AUDIO_OUTPUT", "null");
    QVERIFY2(m_permissionsApply, "permission bits cannot be made to apply to this test");
  }

  // The stored active profile names no profile (left from a damaged write): the program starts
  // on Ada's profile all the same, with her playlist and her liked song on Home.
  void damagedActiveProfileStillShowsTheUsersMusic() {
    QTemporaryDir dir;
    const QString song = prepareFolders(dir);
    QVERIFY2(!song.isEmpty(), "the encoder could not make a fixture");
    const QString file = dir.filePath(QStringLiteral("preferences.sqlite"));
    QList<RawRow> rows = adasData(song);
    rows.append({QStringLiteral("active_profile"), QStringLiteral("text"), QByteArray("profile_\xff\xfe")});
    QVERIFY(TestSupport::writeRawRows(file, rows));
    PreferenceStore store(file);
    PreferenceStore::setInstance(&store);
    {
      ProgramWindow program(&store);
      QVERIFY(program.open());
      QQuickItem *home = named(program.content(), QStringLiteral("homeScreen"));
      QVERIFY(home);
      QQuickItem *count = nullptr;
      QTRY_VERIFY_WITH_TIMEOUT((count = named(home, QStringLiteral("playlistCount"))) &&
                                   count->property("text").toString() == QStringLiteral("1 song"),
                               kStepMs);
      QVERIFY(showing(home, QStringLiteral("Evening")));
      QTRY_VERIFY_WITH_TIMEOUT(named(named(home, QStringLiteral("favoritesSection")), QStringLiteral("fav_local_a")),
                               kStepMs);
      QCOMPARE(program.root().profiles()->active()->name(), QStringLiteral("Ada"));
      QVERIFY(!named(program.content(), QStringLiteral("storeNotice")));
    }
    store.flush();
    PreferenceStore::setInstance(nullptr);
  }

  // The store file may not be read: the program starts, tells where the file is and why it
  // could not be read, in the user's language, and leaves the file exactly as it was.
  void unreadableStoreIsToldAndLeftAlone() {
    QTemporaryDir dir;
    const QString song = prepareFolders(dir);
    QVERIFY2(!song.isEmpty(), "the encoder could not make a fixture");
    const QString file = dir.filePath(QStringLiteral("preferences.sqlite"));
    QVERIFY(TestSupport::writeRawRows(file, adasData(song)));
    const QByteArray before = TestSupport::readFile(file);
    QVERIFY(QFile::setPermissions(file, QFileDevice::Permissions()));
    {
      PreferenceStore store(file);
      PreferenceStore::setInstance(&store);
      ProgramWindow program(&store);
      QVERIFY(program.open());
      QQuickItem *notice = nullptr;
      QTRY_VERIFY_WITH_TIMEOUT((notice = named(program.content(), QStringLiteral("storeNotice"))), kStepMs);
      QQuickItem *text = named(notice, QStringLiteral("storeNoticeText"));
      QVERIFY(text);
      QVERIFY2(text->property("text").toString().contains(file), qPrintable(text->property("text").toString()));
      QVERIFY(text->property("text").toString().contains(QStringLiteral("could not be read: Permission denied")));

      // In Turkish as well.
      TestSupport::await(program.root().locale()->setLanguage(false));
      QTRY_VERIFY_WITH_TIMEOUT(text->property("text").toString().contains(QStringLiteral("okunamadı")), kStepMs);
      QVERIFY(text->property("text").toString().contains(file));

      // Closed by the user, it stays closed.
      QTRY_VERIFY_WITH_TIMEOUT(settled(program.window()), kStepMs);
      click(named(notice, QStringLiteral("storeNoticeClose")));
      QTRY_VERIFY_WITH_TIMEOUT(!named(program.content(), QStringLiteral("storeNotice")), kStepMs);
      store.flush();
      PreferenceStore::setInstance(nullptr);
    }
    QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QCOMPARE(TestSupport::readFile(file), before);
    QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("preferences.sqlite*")}), QStringList{"preferences.sqlite"});
  }

 public:
  bool m_permissionsApply = false;
};

int main(int argc, char **argv) {
  // First of all, so that every thread of the test keeps to permission bits.
  const bool permissionsApply = TestSupport::dropPermissionOverride();
#if defined(QT_WIDGETS_LIB)
  QApplication app(argc, argv);
#else
  QGuiApplication app(argc, argv);
#endif
  QTEST_SET_MAIN_SOURCE_PATH
  DamagedStoreRoadTest test;
  test.m_permissionsApply = permissionsApply;
  return QTest::qExec(&test, argc, argv);
}

#include "damaged_store_road_test.moc"
