/*
 * Drives a real HomeScreenController against the services of a ScreenEnv and checks what the
 * screen holds after loads, likes, profile switches and downloads. Each test builds its own
 * environment, so no stored state passes from one to the next. The usual path is to put files and
 * settings in place, wire a controller with homeFor, await a load, then compare its models and
 * lists. Tests about overlapping work hold the workers with a gate, change the profile or destroy
 * the screen, and only then let the work go on.
 */
#include "screens/downloads_screen.h"
#include "screens/home_screen.h"
#include "support/loopback_http_server.h"
#include "support/screen_env.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using TestSupport::await;
using TestSupport::ScreenEnv;

namespace {

// Wires the controller to the environment's services but neither starts nor loads it, so a test
// can look at its state before the first load. The services are handed over as plain pointers:
// declare the environment before the controller, so that it is destroyed after it.
std::unique_ptr<HomeScreenController> homeFor(ScreenEnv &env) {
  auto home = std::make_unique<HomeScreenController>();
  home->setSettings(&env.settings);
  home->setDownloads(&env.downloads);
  home->setProfiles(&env.profiles);
  home->setLibrary(&env.library);
  return home;
}

// The id also becomes part of the title, so "r1" gives "Remote r1", which the download message
// rows expect word for word.
Song remoteSong(const QString &id, const QString &url) {
  return Song(id, QStringLiteral("Remote ") + id, QStringLiteral("Artist"), QString(), 1000, std::nullopt, url, url);
}

}  // namespace

class HomeScreenTest : public QObject {
  Q_OBJECT

 private slots:
  // Which page shows: the empty page needs no songs, no playlists and no liked ids.
  void emptyOrFullPage_data() {
    QTest::addColumn<bool>("withSong");
    QTest::addColumn<bool>("withPlaylist");
    QTest::addColumn<QString>("likedId");
    QTest::addColumn<bool>("empty");
    // Columns are whether a song file exists, whether a playlist exists, the liked id, and whether
    // the page must be empty. The last row has no songs to show, yet a liked id alone is enough to
    // make the page count as not empty.
    QTest::newRow("nothing") << false << false << QString() << true;
    QTest::newRow("one song") << true << false << QString() << false;
    QTest::newRow("one playlist") << false << true << QString() << false;
    QTest::newRow("liked id that resolves to nothing") << false << false << QStringLiteral("gone") << false;
  }
  void emptyOrFullPage() {
    QFETCH(bool, withSong);
    QFETCH(bool, withPlaylist);
    QFETCH(QString, likedId);
    QFETCH(bool, empty);
    ScreenEnv env;
    // The file is only put in the folder, not scanned: the load itself has to bring it into the
    // library for the count of 1 below.
    if (withSong) env.addFile(QStringLiteral("song.mp3"));
    if (withPlaylist) await(env.settings.createPlaylist(QStringLiteral("Mix")));
    if (!likedId.isEmpty()) await(env.settings.setFavorite(likedId, true));
    auto home = homeFor(env);
    // Loading is already true before any load was asked for, so a new screen can be told apart
    // from one that loaded and found nothing.
    QVERIFY(home->loading());
    await(home->load());
    QVERIFY(!home->loading());
    QCOMPARE(home->isEmpty(), empty);
    QCOMPARE(home->localSongsModel()->count(), withSong ? 1 : 0);
    // An unresolvable liked id gives no liked-songs section.
    QCOMPARE(home->favoritesModel()->count(), 0);
  }

  // A library value that cannot be read ends the load all the same, showing what could be
  // read: the playlists and the liked songs that do not need the library. The Downloads
  // screen's load ends too.
  void unreadableLibraryStillEndsTheLoad() {
    ScreenEnv env;
    const QString profile = env.profiles.active()->id();
    // JSON cut off in the middle of an object, stored under this profile's library key, so parsing
    // it fails.
    env.store->setString(QStringLiteral("local_songs_") + profile, QStringLiteral("[{\"id\": 7"));
    const Playlist mix = await(env.settings.createPlaylist(QStringLiteral("Mix")));
    const Song remote = remoteSong(QStringLiteral("r1"), QStringLiteral("http://127.0.0.1:1/r1"));
    // The song's details are saved beside the like, so the liked id can be resolved without the
    // library that cannot be read.
    await(env.settings.saveStreamedMeta(remote));
    await(env.settings.setFavorite(remote.id(), true));
    auto home = homeFor(env);
    await(home->load());
    QVERIFY(!home->loading());
    QCOMPARE(home->playlists().size(), 1);
    QCOMPARE(home->playlists().first().id(), mix.id());
    QCOMPARE(home->favoritesModel()->count(), 1);
    QCOMPARE(home->localSongsModel()->count(), 0);
    // Refresh does the same.
    await(home->load());
    QVERIFY(!home->loading());

    DownloadsScreenController downloads;
    downloads.setSettings(&env.settings);
    downloads.setDownloads(&env.downloads);
    downloads.setProfiles(&env.profiles);
    downloads.setLibrary(&env.library);
    await(downloads.reload());
    QVERIFY(!downloads.loading());
  }

  void loadScansTheFolderAndReadsEverything() {
    ScreenEnv env;
    env.addFile(QStringLiteral("a.mp3"));
    env.scan();
    env.addFile(QStringLiteral("b.flac"));  // new since the last scan
    const LocalSong a = env.songTitled(QStringLiteral("a"));
    await(env.settings.setFavorite(a.id(), true));
    const Playlist mix = await(env.settings.createPlaylist(QStringLiteral("Mix")));
    await(env.settings.addSongToPlaylist(mix.id(), a.id()));

    auto home = homeFor(env);
    await(home->load());
    // Only a.mp3 was in the library before the load; the second song proves that the load walked
    // the folder before it read the songs.
    QCOMPARE(home->localSongs().size(), 2);
    QCOMPARE(home->playlists().size(), 1);
    QCOMPARE(home->playlists().first().songCount(), 1);
    QCOMPARE(home->likedSongs().size(), 1);
    QCOMPARE(home->likedSongs().first().id(), a.id());
    // The local row of a liked song shows its heart filled.
    const int row = home->localSongsModel()->ids().indexOf(a.id());
    QVERIFY(home->localSongsModel()->data(home->localSongsModel()->index(row), SongRowsModel::MarkedRole).toBool());
  }

  void unlikingTheLastLikedSongRemovesTheSectionAtOnce() {
    ScreenEnv env;
    env.addFile(QStringLiteral("a.mp3"));
    env.scan();
    const LocalSong a = env.songTitled(QStringLiteral("a"));
    await(env.settings.setFavorite(a.id(), true));
    auto home = homeFor(env);
    await(home->load());
    QCOMPARE(home->favoritesModel()->count(), 1);
    // Watched only from here, after the first load has ended, so a count of 0 below means that
    // neither toggle set off another load.
    QSignalSpy loads(home.get(), &HomeScreenController::loadingChanged);

    // Called with the id alone, setFavorite flips the present state: this call unlikes the song
    // and the same call further down likes it again.
    await(home->setFavorite(a.id()));
    QCOMPARE(home->favoritesModel()->count(), 0);
    QVERIFY(!home->likedIds().contains(a.id()));
    QVERIFY(!home->localSongsModel()->isMarked(a.id()));
    QVERIFY(!await(env.settings.getFavoriteIdsSet()).contains(a.id()));
    QCOMPARE(loads.count(), 0);  // no reload

    // Liking again marks the row and shows the song in the section at once.
    await(home->setFavorite(a.id()));
    QVERIFY(home->likedIds().contains(a.id()));
    QVERIFY(home->localSongsModel()->isMarked(a.id()));
    QCOMPARE(home->favoritesModel()->count(), 1);
    QCOMPARE(loads.count(), 0);
  }

  void playlistsAreReadAgainAfterTheSheet() {
    ScreenEnv env;
    env.addFile(QStringLiteral("a.mp3"));
    const Playlist mix = await(env.settings.createPlaylist(QStringLiteral("Mix")));
    auto home = homeFor(env);
    await(home->load());
    QCOMPARE(home->playlists().first().songCount(), 0);
    // Both changes go straight to the settings, past the controller, so its own list is out of
    // date until readPlaylists is called.
    await(env.settings.addSongToPlaylist(mix.id(), env.songTitled(QStringLiteral("a")).id()));
    await(env.settings.createPlaylist(QStringLiteral("Second")));
    QSignalSpy changed(home.get(), &HomeScreenController::playlistsChanged);
    await(home->readPlaylists());
    QCOMPARE(changed.count(), 1);
    QCOMPARE(home->playlists().size(), 2);
    QCOMPARE(home->playlists().first().songCount(), 1);
  }

  // A load that a profile switch overtook after its scan never shows the first profile's
  // library: what shows in the end is the new profile's.
  void profileSwitchedMidLoadShowsTheNewProfile() {
    ScreenEnv env;
    env.addFile(QStringLiteral("a.mp3"));
    await(env.settings.createPlaylist(QStringLiteral("First's")));
    auto home = homeFor(env);
    TestSupport::WorkerGate gate;
    // A QCoro task runs at once up to its first suspension, so this load is already under way when
    // the profile changes. The gate must be released before the await, or the load would wait on
    // workers that are still held.
    QCoro::Task<> overtaken = home->load();
    env.switchProfile(QStringLiteral("Other"));
    gate.release();
    await(std::move(overtaken));
    QTRY_VERIFY_WITH_TIMEOUT(!home->loading() && env.library.hasSongs(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(home->localSongsModel()->ids().size(), int(await(env.settings.getLocalSongs()).size()), 20000);
    // The playlist "First's" belongs to the first profile, so finding it here would mean that the
    // old load's result was shown.
    QVERIFY(home->playlists().isEmpty());
  }

  // A profile change starts a new load once the screen has started: the first profile's
  // playlist is shown, then the new (empty) profile's page.
  void profileChangeReloads() {
    ScreenEnv env;
    await(env.settings.createPlaylist(QStringLiteral("Mine")));
    auto home = homeFor(env);
    home->start();
    QTRY_VERIFY_WITH_TIMEOUT(!home->loading(), 20000);
    QCOMPARE(home->playlists().size(), 1);
    QSignalSpy content(home.get(), &HomeScreenController::contentChanged);
    env.switchProfile(QStringLiteral("Other"));
    // Not loading is also true before the new load has begun, so the wait asks for a content
    // change as well.
    QTRY_VERIFY_WITH_TIMEOUT(content.count() >= 1 && !home->loading(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(home->playlists().isEmpty(), 20000);
  }

  void screenDestroyedMidLoadChangesNothing() {
    ScreenEnv env;
    env.addFile(QStringLiteral("a.mp3"));
    auto home = homeFor(env);
    TestSupport::WorkerGate gate;
    QCoro::Task<> running = home->load();
    home.reset();
    gate.release();
    await(std::move(running));  // completes without touching the destroyed screen
    // No scan was run by the test itself, so the one stored song comes from the load that went on
    // after its screen was gone.
    QCOMPARE(await(env.settings.getLocalSongs()).size(), 1);
  }

  // Downloads of remote liked songs tell how they ended; a screen that is gone tells nothing.
  void downloadMessages_data() {
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<bool>("destroyFirst");
    QTest::addColumn<QString>("expected");
    QTest::newRow("done") << true << false << QStringLiteral("\"Remote r1\" downloaded.");
    QTest::newRow("failed") << false << false << QStringLiteral("Download failed.");
    // The file does exist in this row, so the missing message cannot be put down to a failed
    // download.
    QTest::newRow("screen gone") << true << true << QString();
  }
  void downloadMessages() {
    QFETCH(bool, fileExists);
    QFETCH(bool, destroyFirst);
    QFETCH(QString, expected);
    ScreenEnv env;
    QTemporaryDir served;
    // 3 bytes of "ID3" and 2045 of filler make a file of 2048 bytes. In the "failed" row nothing
    // is written, so the server has no such file to give.
    if (fileExists) TestSupport::writeFile(served.filePath(QStringLiteral("r1.mp3")), "ID3" + QByteArray(2045, 'x'));
    LoopbackHttpServer server(served.path());
    QVERIFY(server.isListening());
    auto home = homeFor(env);
    QStringList messages;
    connect(home.get(), &ScreenController::message, this, [&](const QString &text) { messages.append(text); });
    QCoro::Task<> running = home->downloadSong(remoteSong(QStringLiteral("r1"), server.url(QStringLiteral("r1.mp3"))));
    // The task is held by the test, not by the controller, so it can still be awaited to its end
    // after the screen is destroyed.
    if (destroyFirst) home.reset();
    await(std::move(running));
    QCOMPARE(messages, expected.isEmpty() ? QStringList() : QStringList{expected});
  }
};

QTEST_MAIN(HomeScreenTest)
#include "home_screen_test.moc"
