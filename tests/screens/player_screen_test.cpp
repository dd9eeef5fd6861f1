/*
 * Drives PlayerScreenController through a real SongAudioHandler and PlayerService, with a
 * FakeAudioPlayer as the engine, so that a test can dictate duration and position and read back
 * the engine calls. Data flows from the fake through the handler and the service to the
 * controller, partly by way of the event loop, which is why such values are awaited with QTRY_
 * macros. The preference store, registered as the shared instance, is where likes and song
 * metadata are checked. The pure calculations, time text and cover size, are tested as static
 * functions without a player.
 */
#include "models/json_form.h"
#include "screens/player_screen.h"
#include "services/player_service.h"
#include "services/preference_store.h"
#include "services/song_audio_handler.h"
#include "services/task_wait.h"
#include "services/theme_controller.h"
#include "support/fake_audio_player.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Songs streamed from under this address count as server songs: liking one stores no metadata.
const QString kServer = QStringLiteral("http://127.0.0.1:3000");

// The length is 200000 ms and there is no cover; the one address fills both stream fields.
Song remoteSong(const QString &id, const QString &stream) {
  return Song(id, QStringLiteral("T ") + id, QStringLiteral("A"), QString(), 200000, std::nullopt, stream, stream);
}

}  // namespace

class PlayerScreenTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> m_dir;
  std::unique_ptr<PreferenceStore> m_store;
  std::unique_ptr<SongAudioHandler> m_handler;
  // Owned by m_handler, so it is valid only between init() and the handler's reset in cleanup().
  FakeAudioPlayer *m_fake = nullptr;
  std::unique_ptr<PlayerService> m_player;

 private slots:
  // Runs before each test and each data row, so every row starts with an empty store in a folder
  // of its own. Assigning m_dir also deletes the folder of the row before.
  void init() {
    m_dir = std::make_unique<QTemporaryDir>();
    m_store = std::make_unique<PreferenceStore>(m_dir->filePath(QStringLiteral("prefs.sqlite")));
    PreferenceStore::setInstance(m_store.get());
    auto fake = std::make_unique<FakeAudioPlayer>();
    // Taken before the move below, after which the unique_ptr is empty.
    m_fake = fake.get();
    m_handler = std::make_unique<SongAudioHandler>(std::move(fake));
    m_player = std::make_unique<PlayerService>(*m_handler);
  }
  // A real file: the player skips songs whose file is missing.
  QString localFile() {
    // Qt Test runs only slots that return void, so this helper is not taken for a test although it
    // stands among them.
    const QString path = m_dir->filePath(QStringLiteral("a.mp3"));
    QFile file(path);
    // Written once per folder; a single byte will do, since the fake engine decodes nothing. The
    // file is closed when the function returns.
    if (!file.exists() && file.open(QIODevice::WriteOnly)) file.write("x");
    return path;
  }

  // Reverse order of init(): the service holds a reference to the handler, and the shared instance
  // must be unset before the store it points to is destroyed.
  void cleanup() {
    m_player.reset();
    m_handler.reset();
    PreferenceStore::setInstance(nullptr);
    m_store.reset();
  }

  // Seconds are cut, not rounded: 59900 ms reads 0:59. Minutes run on past 59: 3665 s is 61 min 5
  // s and reads 61:05.
  void timeText_data() {
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << "0:00";
    QTest::newRow("seven seconds") << qint64(7000) << "0:07";
    QTest::newRow("59.9 s") << qint64(59900) << "0:59";
    QTest::newRow("3:45") << qint64(225000) << "3:45";
    QTest::newRow("61 min 5 s") << qint64((61 * 60 + 5) * 1000) << "61:05";
    QTest::newRow("no roll-over into hours") << qint64((62 * 60 + 3) * 1000) << "62:03";
  }
  void timeText() {
    QFETCH(qint64, ms);
    QFETCH(QString, text);
    QCOMPARE(PlayerScreenController::fmt(ms), text);
  }

  // 70 % of the height, held within 120 to 300: 300 gives 210, 100 would give 70 and becomes 120,
  // 1000 would give 700 and becomes 300. Heights that are zero, infinite or not a number give 300;
  // plain clamping would turn zero into 120.
  void coverSize_data() {
    QTest::addColumn<double>("height");
    QTest::addColumn<double>("size");
    QTest::newRow("70 %") << 300.0 << 210.0;
    QTest::newRow("never below 120") << 100.0 << 120.0;
    QTest::newRow("never above 300") << 1000.0 << 300.0;
    QTest::newRow("zero height") << 0.0 << 300.0;
    QTest::newRow("infinite height") << qInf() << 300.0;
    QTest::newRow("not a number") << qQNaN() << 300.0;
  }
  void coverSize() {
    QFETCH(double, height);
    QFETCH(double, size);
    QCOMPARE(PlayerScreenController::coverSize(height), size);
  }

  void coverSourceAndBackdrop_data() {
    QTest::addColumn<QString>("stream");
    QTest::addColumn<QString>("cover");  // "" = none
    QTest::addColumn<bool>("showArtwork");
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("backdrop");
    QTest::newRow("local file") << "<file>" << "" << true << "<file>" << true;
    QTest::newRow("local file, artwork off") << "<file>" << "" << false << "<file>" << false;
    QTest::newRow("remote with cover") << kServer + "/api/stream/1" << "http://h/c.jpg" << true << "http://h/c.jpg" << true;
    QTest::newRow("remote without cover") << "https://h/s" << "" << true << "" << false;
  }
  void coverSourceAndBackdrop() {
    QFETCH(QString, stream);
    QFETCH(QString, cover);
    QFETCH(bool, showArtwork);
    QFETCH(QString, source);
    QFETCH(bool, backdrop);
    stream.replace(QStringLiteral("<file>"), localFile());
    source.replace(QStringLiteral("<file>"), localFile());
    // An empty cover text becomes nullopt, so the row without a cover tests a song that has none,
    // not one with an empty address.
    const Song song(QStringLiteral("s"), QStringLiteral("T"), QStringLiteral("A"), QString(), 1000,
                    cover.isEmpty() ? std::nullopt : std::optional<QString>(cover), stream, stream);
    QCOMPARE(PlayerScreenController::coverSourceOf(song), source);

    // Declared before the controller, which keeps a pointer to it and so is destroyed first.
    ThemeController theme(m_store.get());
    waitForTask(theme.setShowArtwork(showArtwork));
    PlayerScreenController controller;
    controller.setTheme(&theme);
    controller.setPlayer(m_player.get());
    waitForTask(m_player->playSong(song, {song}));
    QVERIFY(controller.hasSong());
    QCOMPARE(controller.coverSource(), source);
    QCOMPARE(controller.backdropShown(), backdrop);
  }

  // Liking a song that is not on the server stores its metadata first; unliking stores nothing
  // new; a server song's metadata is never stored.
  void likeSavesMetadataOfSongsNotOnTheServer_data() {
    QTest::addColumn<QString>("stream");
    QTest::addColumn<bool>("saved");
    QTest::newRow("online song") << "https://music.example/stream/9" << true;
    QTest::newRow("local file") << "<file>" << true;
    QTest::newRow("server song") << kServer + "/api/stream/9" << false;
  }
  void likeSavesMetadataOfSongsNotOnTheServer() {
    QFETCH(QString, stream);
    QFETCH(bool, saved);
    stream.replace(QStringLiteral("<file>"), localFile());
    const Song song = remoteSong(QStringLiteral("9"), stream);
    waitForTask(m_player->playSong(song, {song}));
    PlayerScreenController controller;
    controller.setPlayer(m_player.get());
    waitForTask(controller.openAsync());
    QVERIFY(!controller.liked());

    waitForTask(controller.toggleFavoriteAsync(song));
    QVERIFY(controller.liked());
    const QString metaKey = QStringLiteral("streamed_songs_meta_default");
    QCOMPARE(m_store->contains(metaKey), saved);
    if (saved) {
      // The stored metadata is a JSON object keyed by song id.
      const auto meta = JsonForm::parse(*m_store->getString(metaKey)).as_object();
      QVERIFY(meta.contains("9"));
    }

    // Cleared so that the check after unliking shows whether that step wrote the key again.
    m_store->remove(metaKey);
    waitForTask(controller.toggleFavoriteAsync(song));
    QVERIFY(!controller.liked());
    QVERIFY(!m_store->contains(metaKey));
    // A missing list and an empty one both pass.
    QCOMPARE(m_store->getStringList(QStringLiteral("favorite_songs_default")).value_or(QStringList{}), QStringList{});
  }

  // No player is set: the song passed in is enough, both for the metadata and for the signal's id.
  void addToPlaylistAsksForTheSheetAfterSaving() {
    const Song song = remoteSong(QStringLiteral("yt1"), QStringLiteral("https://music.example/s"));
    PlayerScreenController controller;
    QString asked;
    connect(&controller, &PlayerScreenController::addToPlaylistRequested, this, [&](const QString &id) { asked = id; });
    waitForTask(controller.addToPlaylistAsync(song));
    QCOMPARE(asked, QStringLiteral("yt1"));
    QVERIFY(m_store->contains(QStringLiteral("streamed_songs_meta_default")));
  }

  void seekRoundsToTheMillisecondAndVolumeShowsPercent() {
    const Song song = remoteSong(QStringLiteral("1"), kServer + "/api/stream/1");
    waitForTask(m_player->playSong(song, {song}));
    m_fake->setDurationNow(std::chrono::milliseconds(3333));
    // The seek target is a fraction of the duration, so the service must have the new one before
    // seekTo().
    QTRY_COMPARE(m_player->durationMs(), qint64(3333));
    PlayerScreenController controller;
    controller.setPlayer(m_player.get());
    m_fake->calls.clear();
    controller.seekTo(0.5);
    // 0.5 of 3333 ms is 1666.5, which rounds to 1667; cutting would give 1666.
    QTRY_VERIFY(m_fake->calls.contains(QStringLiteral("seek(1667)")));

    controller.setVolume(0.0);
    QTRY_COMPARE(controller.volumeText(), QStringLiteral("0%"));
    // 45.6 % rounds up to 46%.
    controller.setVolume(0.456);
    QTRY_COMPARE(controller.volumeText(), QStringLiteral("46%"));
  }

  // The song itself carries a length of 200000 ms, but for a server song that does not stand in:
  // without an engine duration progress is 0, not 5000 / 200000 = 0.025.
  void progressIsZeroWithoutDuration() {
    const Song song = remoteSong(QStringLiteral("1"), kServer + "/api/stream/1");
    waitForTask(m_player->playSong(song, {song}));
    PlayerScreenController controller;
    controller.setPlayer(m_player.get());
    m_fake->setDurationNow(std::nullopt);
    m_fake->setPositionNow(std::chrono::milliseconds(5000));
    QTRY_COMPARE(m_player->positionMs(), qint64(5000));
    QCOMPARE(controller.progress(), 0.0);
    m_fake->setDurationNow(std::chrono::milliseconds(4000));
    // 5000 / 4000 is 1.25, so progress is capped at 1.
    QTRY_COMPARE(controller.progress(), 1.0);
  }

  // A local song's length read from its tags stands in until the engine reports one; the
  // engine's own then wins.
  void localSongLengthUntilTheEngineKnows() {
    const QString file = localFile();
    const Song song(QStringLiteral("local_1"), QStringLiteral("T"), QStringLiteral("A"), QString(), 4000,
                    std::nullopt, file, file);
    waitForTask(m_player->playSong(song, {song}));
    PlayerScreenController controller;
    controller.setPlayer(m_player.get());
    m_fake->setDurationNow(std::nullopt);
    m_fake->setPositionNow(std::chrono::milliseconds(1000));
    QTRY_COMPARE(m_player->positionMs(), qint64(1000));
    QCOMPARE(m_player->durationMs(), qint64(4000));
    // 1000 / 4000 from the song's own length; once the engine reports 5000 ms the same position
    // gives 0.2.
    QCOMPARE(controller.progress(), 0.25);
    m_fake->setDurationNow(std::chrono::milliseconds(5000));
    QTRY_COMPARE(controller.progress(), 0.2);
  }
};

QTEST_MAIN(PlayerScreenTest)
#include "player_screen_test.moc"
