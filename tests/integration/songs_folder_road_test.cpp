// The road of a user whose songs folder went away for a while, through the program's own
// window: the real root over a store file prepared on disk, songs folders of real encoded
// files, libmpv with the null output.

#include "services/preference_store.h"
#include "support/audio_fixtures.h"
#include "support/library_env.h"
#include "support/store_file.h"
#include "support/test_support.h"
#include "support/window_steps.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(VirelPlugin)

using TestSupport::RawRow;

using namespace WindowSteps;

namespace {

// Ada's stored library: Lullaby (liked, and in the playlist "Evening") and Tide, both in `music`.
QList<RawRow> adasData(const QString &music) {
  return {
      {QStringLiteral("profiles"), QStringLiteral("text"),
       QStringLiteral(R"([{"id":"profile_1","name":"Ada","createdAt":"2024-05-01T13:45:12.123"}])")},
      {QStringLiteral("active_profile"), QStringLiteral("text"), QStringLiteral("profile_1")},
      {QStringLiteral("local_songs_profile_1"), QStringLiteral("text"),
       QStringLiteral(R"([{"id":"local_a","title":"Lullaby","artist":"Cihaz","album":"","path":"%1/Lullaby.mp3"},)"
                      R"({"id":"local_b","title":"Tide","artist":"Cihaz","album":"","path":"%1/Tide.mp3"}])")
           .arg(music)},
      {QStringLiteral("playlists_profile_1"), QStringLiteral("text"),
       QStringLiteral(R"([{"id":"pl_1","name":"Evening","songIds":["local_a"],"createdAt":"2024-05-01T13:45:12.123"}])")},
      {QStringLiteral("favorite_songs_profile_1"), QStringLiteral("list"), QStringLiteral("[\"local_a\"]")},
      {QStringLiteral("library_migrated_v2"), QStringLiteral("boolean"), 1},
  };
}

// The text of the songs-folder notice, once it shows.
QString noticeText(ProgramWindow &program) {
  QQuickItem *notice = named(program.content(), QStringLiteral("songsFolderNotice"));
  QQuickItem *text = notice ? named(notice, QStringLiteral("songsFolderNoticeText")) : nullptr;
  return text ? text->property("text").toString() : QString();
}

}  // namespace

class SongsFolderRoadTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { qputenv("VIREL_AUDIO_OUTPUT", "null"); }

  // Ada's Music folder was replaced by a file (a drive mounted wrong, a slip in a file manager):
  // the window says which folder cannot be used and why, in her language, her songs stay saved,
  // and when the folder is back a refresh lists them again, liked and in their playlist, under
  // the same ids.
  void songsComeBackWithTheirFolder() {
    QTemporaryDir dir;
    const QString music = dir.filePath(QStringLiteral("music"));
    const QString away = dir.filePath(QStringLiteral("away"));
    qputenv("VIREL_DATA_DIR", dir.filePath(QStringLiteral("data")).toUtf8());
    qputenv("VIREL_MUSIC_DIR", music.toUtf8());
    qputenv("VIREL_APP_DIR", dir.filePath(QStringLiteral("app")).toUtf8());
    DownloadService::resetProcessStateForTests();
    QVERIFY(QDir().mkpath(away));
    for (const QString &title : {QStringLiteral("Lullaby"), QStringLiteral("Tide")}) {
      const QString made = AudioFixtures::tone(QStringLiteral("mp3"), 2.0, title);
      QVERIFY2(!made.isEmpty(), "the encoder could not make a fixture");
      QVERIFY(QFile::copy(made, away + u'/' + title + QStringLiteral(".mp3")));
    }
    QVERIFY(TestSupport::writeFile(music, "not a folder"));
    const QString file = dir.filePath(QStringLiteral("preferences.sqlite"));
    QVERIFY(TestSupport::writeRawRows(file, adasData(music)));
    PreferenceStore store(file);
    PreferenceStore::setInstance(&store);
    {
      ProgramWindow program(&store);
      QVERIFY(program.open());
      QTRY_VERIFY_WITH_TIMEOUT(noticeText(program).contains(music), kStepMs);
      QVERIFY2(noticeText(program).contains(QStringLiteral("a file stands in its place")), qPrintable(noticeText(program)));
      QVERIFY(noticeText(program).contains(QStringLiteral("keep their likes and playlist places")));
      // New songs have somewhere to go meanwhile, and the notice says where.
      QVERIFY(noticeText(program).contains(dir.filePath(QStringLiteral("data"))));

      // In Turkish as well.
      TestSupport::await(program.root().locale()->setLanguage(false));
      QTRY_VERIFY_WITH_TIMEOUT(noticeText(program).contains(QStringLiteral("bir dosya var")), kStepMs);
      QVERIFY(noticeText(program).contains(music));
      TestSupport::await(program.root().locale()->setLanguage(true));

      // The folder is back; a refresh on the Downloads tab lists its songs again.
      QTRY_VERIFY_WITH_TIMEOUT(tabsLoaded(program.window()), kStepMs);
      QVERIFY(QFile::remove(music));
      QVERIFY(QDir().rename(away, music));
      QVERIFY(openTab(program.window(), 2));
      QQuickItem *downloads = named(program.content(), QStringLiteral("downloadsScreen"));
      QVERIFY(downloads);
      QTRY_VERIFY_WITH_TIMEOUT(named(downloads, QStringLiteral("scanButton")), kStepMs);
      QTRY_VERIFY_WITH_TIMEOUT(settled(program.window()), kStepMs);
      click(named(downloads, QStringLiteral("scanButton")));
      QTRY_VERIFY_WITH_TIMEOUT(!named(program.content(), QStringLiteral("songsFolderNotice")), kStepMs);
      QQuickItem *list = nullptr;
      QTRY_VERIFY_WITH_TIMEOUT((list = named(downloads, QStringLiteral("downloadsList"))) &&
                                   list->property("count").toInt() == 2,
                               kStepMs);
      // (The list makes its rows when it is next laid out, which on a loaded machine comes after
      // its count changed.)
      QTRY_VERIFY_WITH_TIMEOUT(showing(downloads, QStringLiteral("Lullaby")), kStepMs);
      QVERIFY(showing(downloads, QStringLiteral("Tide")));
      QTRY_VERIFY_WITH_TIMEOUT(tabsLoaded(program.window()), kStepMs);
    }
    // The next start shows them on Home, liked and in their playlist, under their old ids.
    {
      ProgramWindow program(&store);
      QVERIFY(program.open());
      QQuickItem *home = named(program.content(), QStringLiteral("homeScreen"));
      QVERIFY(home);
      QTRY_VERIFY_WITH_TIMEOUT(named(named(home, QStringLiteral("favoritesSection")), QStringLiteral("fav_local_a")),
                               kStepMs);
      QVERIFY(showing(home, QStringLiteral("Evening")));
      QVERIFY(!named(program.content(), QStringLiteral("songsFolderNotice")));
      QTRY_VERIFY_WITH_TIMEOUT(tabsLoaded(program.window()), kStepMs);
    }
    const QString library = store.getString(QStringLiteral("local_songs_profile_1")).value_or(QString());
    QVERIFY2(library.contains(QStringLiteral("\"local_a\"")) && library.contains(QStringLiteral("\"local_b\"")),
             qPrintable(library));
    QCOMPARE(store.getStringList(QStringLiteral("favorite_songs_profile_1")).value_or(QStringList()),
             QStringList{QStringLiteral("local_a")});
    store.flush();
    PreferenceStore::setInstance(nullptr);
  }
};

int main(int argc, char **argv) {
  QGuiApplication app(argc, argv);
  QTEST_SET_MAIN_SOURCE_PATH
  SongsFolderRoadTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "songs_folder_road_test.moc"
