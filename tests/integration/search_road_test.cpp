// The Search tab as a user walks it, through the program's own window: a private store whose
// server address points at the stand-in companion server on loopback, songs folders of real
// encoded files, libmpv with the null output, and every step a click or a key press.

#include "support/audio_fixtures.h"
#include "support/companion_server.h"
#include "support/library_env.h"
#include "support/test_support.h"
#include "support/window_steps.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(VirelPlugin)

using TestSupport::await;
using namespace WindowSteps;
namespace json = boost::json;

namespace {

// The stand-in server's id of a song file: derived from its path below the songs folder.
QString serverIdOf(const QString &relativePath) {
  return QString::fromLatin1(
      QCryptographicHash::hash(relativePath.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
}

// Copies a tone of three seconds, encoded as mp3, to `folder`/`title`.mp3.
bool addTone(const QString &folder, const QString &title) {
  const QString made = AudioFixtures::tone(QStringLiteral("mp3"), 3.0, title);
  return !made.isEmpty() && QDir().mkpath(folder) && QFile::copy(made, QDir(folder).filePath(title + ".mp3"));
}

}  // namespace

class SearchRoadTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { qputenv("VIREL_AUDIO_OUTPUT", "null"); }

  void libraryServerAndOnlineMusic() {
    TestSupport::LibraryEnv env;
    for (const QString title : {"Morning Walk", "Evening Tide"}) QVERIFY(addTone(env.musicDir(), title));

    // The server: two songs of its own, and an online catalogue whose songs stream from the
    // same server under another name of its host.
    QTemporaryDir serverDir;
    const QString served = serverDir.filePath(QStringLiteral("songs"));
    for (const QString title : {"Server Alpha", "Server Beta"}) QVERIFY(addTone(served, title));
    const QString alphaId = serverIdOf(QStringLiteral("Server Alpha.mp3"));
    const QString betaId = serverIdOf(QStringLiteral("Server Beta.mp3"));
    CompanionServer::Options options;
    options.songsDir = served;
    options.port = CompanionServer::closedPort();
    options.catalogFile = serverDir.filePath(QStringLiteral("catalog.json"));
    const QString streams = QStringLiteral("http://localhost:%1/api/stream/").arg(options.port);
    const json::object catalog{
        {"songs", json::array{json::object{{"id", "yt-alpha"},
                                           {"title", "Online Alpha"},
                                           {"artist", "Catalog Band"},
                                           {"streamUrl", (streams + alphaId).toStdString()}},
                              json::object{{"id", "yt-beta"},
                                           {"title", "Online Beta"},
                                           {"artist", "Catalog Band"},
                                           {"streamUrl", (streams + betaId).toStdString()}},
                              json::object{{"id", "yt-other"}, {"title", "Something Else"}}}}};
    QVERIFY(TestSupport::writeFile(options.catalogFile, QByteArray::fromStdString(json::serialize(catalog))));
    CompanionServer server;
    QVERIFY(server.start(options));
    QVERIFY(server.fetch(QStringLiteral("/api/songs")).body.contains(alphaId.toUtf8()));
    await(env.settings.setServerAddress(server.address()));

    ProgramWindow program(env.store.get());
    QVERIFY(program.open());
    QQuickWindow *window = program.window();
    QQuickItem *content = program.content();
    AppRoot &root = program.root();

    // Search, Library mode: the local songs; a word of one title leaves only it, and the
    // navigation bar's field shows the same text.
    QVERIFY(openTab(window, 1));
    QTRY_COMPARE_WITH_TIMEOUT(root.selectedTab(), 1, kStepMs);
    QQuickItem *search = named(content, QStringLiteral("searchScreen"));
    QVERIFY(search);
    QQuickItem *library = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((library = named(search, QStringLiteral("libraryList"))) &&
                                 library->property("count").toInt() == 2,
                             30000);
    click(named(search, QStringLiteral("searchScreenField")));
    typeText(window, QStringLiteral("morn"));
    QTRY_COMPARE_WITH_TIMEOUT(library->property("count").toInt(), 1, kStepMs);
    QTRY_VERIFY_WITH_TIMEOUT(rowOf(library, 0) && showing(rowOf(library, 0), QStringLiteral("Morning Walk")), kStepMs);
    QCOMPARE(named(content, QStringLiteral("searchField"))->property("text").toString(), QStringLiteral("morn"));
    // The navigation bar's clear button empties both fields and shows every song again.
    click(named(content, QStringLiteral("clearSearchButton")));
    QTRY_COMPARE_WITH_TIMEOUT(library->property("count").toInt(), 2, kStepMs);
    QCOMPARE(named(search, QStringLiteral("searchScreenField"))->property("text").toString(), QString());

    // Server mode lists the server's songs; tapping one plays it.
    click(named(search, QStringLiteral("modeChip1")));
    QQuickItem *serverList = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((serverList = named(search, QStringLiteral("serverList"))) &&
                                 serverList->property("count").toInt() == 2,
                             20000);
    QTRY_VERIFY_WITH_TIMEOUT(rowOf(serverList, 0) && showing(rowOf(serverList, 0), QStringLiteral("Server Alpha")),
                             kStepMs);
    click(rowOf(serverList, 0), 90);
    QQuickItem *miniTitle = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((miniTitle = named(content, QStringLiteral("miniTitle"))) &&
                                 miniTitle->property("text").toString() == QStringLiteral("Server Alpha"),
                             kPlayMs);
    QTRY_VERIFY_WITH_TIMEOUT(root.player()->isPlaying(), kPlayMs);

    // Its neighbour's download button: the ring while it downloads, then the tick; the file
    // is in the songs folder and the Downloads tab lists it after its reload.
    QVERIFY(server.setFault(json::object{{"path", ("/api/download/" + betaId).toStdString()}, {"delayMs", 1500}}));
    QQuickItem *beta = rowOf(serverList, 1);
    QVERIFY(showing(beta, QStringLiteral("Server Beta")));
    click(named(beta, QStringLiteral("downloadButton")));
    QTRY_VERIFY_WITH_TIMEOUT(named(beta, QStringLiteral("downloadRing")), kStepMs);
    QTRY_VERIFY_WITH_TIMEOUT(named(beta, QStringLiteral("downloadedTick")), 20000);
    QVERIFY(!named(beta, QStringLiteral("downloadRing")));
    QTRY_VERIFY_WITH_TIMEOUT(showing(content, QStringLiteral("\"Server Beta\" downloaded.")), kStepMs);
    QVERIFY(server.setFaults(json::array{}));
    QString downloadedFile;
    for (const LocalSong &song : await(root.settings().getLocalSongs()))
      if (song.id() == QStringLiteral("server_") + betaId) downloadedFile = song.path();
    QVERIFY(QFile::exists(downloadedFile));
    QCOMPARE(QFileInfo(downloadedFile).absolutePath(), QFileInfo(env.musicDir()).absoluteFilePath());
    // The library search finds it at once.
    click(named(search, QStringLiteral("modeChip0")));
    QTRY_VERIFY_WITH_TIMEOUT(settled(window), kStepMs);
    click(named(search, QStringLiteral("searchScreenField")));
    typeText(window, QStringLiteral("beta"));
    QTRY_VERIFY_WITH_TIMEOUT(library->property("count").toInt() == 1 && rowOf(library, 0) &&
                                 showing(rowOf(library, 0), QStringLiteral("Server Beta")),
                             kStepMs);
    click(named(content, QStringLiteral("clearSearchButton")));
    click(named(search, QStringLiteral("modeChip1")));

    QVERIFY(openTab(window, 2));
    QQuickItem *downloads = named(content, QStringLiteral("downloadsScreen"));
    QTRY_VERIFY_WITH_TIMEOUT(downloads && named(downloads, QStringLiteral("scanButton")), 20000);
    click(named(downloads, QStringLiteral("scanButton")));
    QQuickItem *downloadsList = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((downloadsList = named(downloads, QStringLiteral("downloadsList"))) &&
                                 downloadsList->property("count").toInt() == 3,
                             20000);
    QTRY_VERIFY_WITH_TIMEOUT(showing(downloadsList, QStringLiteral("Server Beta")), kStepMs);

    // YouTube Music: a query typed; after the wait the catalogue's matches are listed.
    QVERIFY(openTab(window, 1));
    QTRY_VERIFY_WITH_TIMEOUT(search->isVisible(), kStepMs);
    click(named(search, QStringLiteral("modeChip2")));
    QTRY_VERIFY_WITH_TIMEOUT(showing(search, QStringLiteral("Search songs, artists or videos…")), kStepMs);
    click(named(search, QStringLiteral("searchScreenField")));
    typeText(window, QStringLiteral("online"));
    QQuickItem *results = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((results = named(search, QStringLiteral("ytList"))) &&
                                 results->property("count").toInt() == 2,
                             20000);
    // Back in Library mode the text typed meanwhile filters the library too: none of its songs
    // is called so. Back again, the same search runs.
    click(named(search, QStringLiteral("modeChip0")));
    QTRY_VERIFY_WITH_TIMEOUT(named(search, QStringLiteral("libraryNoResults")), kStepMs);
    click(named(search, QStringLiteral("modeChip2")));
    QTRY_VERIFY_WITH_TIMEOUT((results = named(search, QStringLiteral("ytList"))) &&
                                 results->property("count").toInt() == 2,
                             20000);

    // Liking one puts it under Home's Favorites after a reload, and it plays from there.
    QTRY_VERIFY_WITH_TIMEOUT(rowOf(results, 0) && named(rowOf(results, 0), QStringLiteral("fav_yt-alpha")), kStepMs);
    QQuickItem *like = named(rowOf(results, 0), QStringLiteral("fav_yt-alpha"));
    click(like);
    QTRY_COMPARE_WITH_TIMEOUT(like->property("icon").toString(), QStringLiteral("favorite"), kStepMs);
    QVERIFY(openTab(window, 0));
    QQuickItem *home = named(content, QStringLiteral("homeScreen"));
    QVERIFY(home);
    QQuickItem *refresh = named(home, QStringLiteral("refreshButton"));
    QTRY_VERIFY_WITH_TIMEOUT(refresh->isEnabled(), kStepMs);
    click(refresh);
    QQuickItem *favorite = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(
        (favorite = showing(named(home, QStringLiteral("favoritesSection")), QStringLiteral("Online Alpha"))), kStepMs);
    click(favorite);
    QTRY_COMPARE_WITH_TIMEOUT(miniTitle->property("text").toString(), QStringLiteral("Online Alpha"), kPlayMs);
    QTRY_VERIFY_WITH_TIMEOUT(root.player()->isPlaying(), kPlayMs);
    QTRY_VERIFY_WITH_TIMEOUT(root.player()->position().count() > 0, kStepMs);

    // With the server stopped, Server mode shows its failure view; Refresh tries again.
    click(named(content, QStringLiteral("playPauseButton")));
    server.stop();
    QVERIFY(openTab(window, 1));
    QTRY_VERIFY_WITH_TIMEOUT(search->isVisible(), kStepMs);
    click(named(search, QStringLiteral("modeChip1")));
    QQuickItem *failure = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((failure = named(search, QStringLiteral("serverFailure"))), 20000);
    QVERIFY(showing(failure, QStringLiteral("Could not reach the server. Check Settings → Server address.")));
    click(named(failure, QStringLiteral("refreshButton")));
    QTRY_VERIFY_WITH_TIMEOUT(named(search, QStringLiteral("serverFailure")), 20000);
    QVERIFY(!named(search, QStringLiteral("serverList")));
  }
};

QTEST_MAIN(SearchRoadTest)
#include "search_road_test.moc"
