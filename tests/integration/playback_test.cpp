/*
 * Checks the playback stack end to end: PlayerService passes requests to SongAudioHandler, which
 * drives a real MpvAudioPlayer, and results come back through signals and getters. Rig builds that
 * chain for one test and records the songs that become current. A file that cannot be decoded does
 * not fail the request's task; it shows up as the handler's playerError, so a successful task
 * alone does not prove that a song loaded. Engine changes can arrive later than the tasks that ask
 * for them, which is why many checks poll.
 */
#include "platform/mpv_audio_player.h"
#include "services/player_service.h"
#include "services/song_audio_handler.h"
#include "support/audio_fixtures.h"
#include "support/await_task.h"
#include "support/loopback_http_server.h"
#include "support/test_support.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;
using TestSupport::awaitTask;

namespace {

// The handler over the real engine (null output) and the service over it.
struct Rig {
  // Declaration order matters: the service is built on the handler, so the handler must be
  // constructed first and destroyed last.
  SongAudioHandler handler{std::make_unique<MpvAudioPlayer>()};
  PlayerService service{handler};
  QStringList currents;  // every song the service named current, in order, without repeats

  Rig() {
    QObject::connect(&service, &PlayerService::changed, &service, [this] {
      // Only neighbouring repeats are dropped, so a song that returns after another is listed
      // again, but one song repeating by itself adds nothing. queueOfOneSongRepeats therefore
      // counts Completed states instead.
      if (service.hasCurrent() && (currents.isEmpty() || currents.last() != service.current()->id()))
        currents.append(service.current()->id());
    });
  }
  // Disposal is awaited here, while both members are still alive, and the wait is limited to 10 s.
  ~Rig() { awaitTask(service.dispose(), 10s); }
};

}  // namespace

class PlaybackTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { qputenv("VIREL_AUDIO_OUTPUT", "null"); }

  // Local songs of every format play one after another and the queue starts again after the last.
  void localQueueOfEveryFormatPlaysThroughAndWraps() {
    QList<LocalSong> locals;
    for (const QString &extension : AudioFixtures::kPlayableFormats) {
      const QString path = AudioFixtures::file(extension);
      QVERIFY(!path.isEmpty());
      locals.append(LocalSong("local_" + extension, extension, "Artist", "Album", path));
    }
    Rig rig;
    QVERIFY(!awaitTask(rig.service.playLocalSongs(locals, 0)).failed);
    QCOMPARE(rig.handler.playerError(), std::nullopt);
    QTRY_VERIFY_WITH_TIMEOUT(rig.service.isPlaying(), 5000);
    // Has to match the order of kPlayableFormats, followed by its first entry again for the wrap.
    // A format added there needs its id here.
    const QStringList order = {"local_mp3", "local_flac", "local_ogg", "local_opus", "local_m4a", "local_wav", "local_mp3"};
    QTRY_VERIFY_WITH_TIMEOUT(rig.currents.size() >= order.size(), 30000);
    // The queue keeps running, so more than seven songs may have been recorded by now; only the
    // first seven are compared.
    QCOMPARE(rig.currents.mid(0, order.size()), order);
    QCOMPARE(rig.handler.playerError(), std::nullopt);
  }

  void queueOfOneSongRepeats() {
    Rig rig;
    QList<ProcessingState> states;
    QObject::connect(&rig.handler, &SongAudioHandler::playbackStateChanged, &rig.handler,
                     [&] { states.append(rig.handler.playbackState().processingState); });
    QVERIFY(!awaitTask(rig.service.playLocalSongs({LocalSong("one", "One", "", "", AudioFixtures::file("ogg"))}, 0)).failed);
    // One completion would only show that the song ended; the second shows that it was started
    // again in between.
    QTRY_VERIFY_WITH_TIMEOUT(states.count(ProcessingState::Completed) >= 2, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(rig.handler.playbackState().processingState, ProcessingState::Ready, 5000);
    QVERIFY(rig.service.isPlaying());
  }

  void serverSongStreamsOverLoopbackHttp() {
    const QString path = AudioFixtures::file("mp3", "stream");
    LoopbackHttpServer server(AudioFixtures::folder());
    QVERIFY(server.isListening());
    const Song song("srv1", "Stream", "Artist", "Album", 1000, std::nullopt, server.url("stream.mp3"), server.url("stream.mp3"));
    Rig rig;
    QVERIFY(!awaitTask(rig.service.playSong(song, {song})).failed);
    QCOMPARE(rig.handler.playerError(), std::nullopt);
    QCOMPARE(rig.service.current()->id(), QStringLiteral("srv1"));
    QTRY_VERIFY_WITH_TIMEOUT(rig.service.position() >= 200ms, 10000);
    QVERIFY(rig.service.duration() > 900ms);
    QVERIFY(server.requestCount() >= 1);
  }

  // A file the engine cannot decode gives the load text; the next request plays normally.
  void brokenFileGivesTheErrorTextAndPlaybackGoesOn_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("zero bytes") << QByteArray();
    QTest::newRow("truncated m4a") << TestSupport::readFile(AudioFixtures::file("m4a")).left(600);
  }

  void brokenFileGivesTheErrorTextAndPlaybackGoesOn() {
    QFETCH(QByteArray, content);
    const QString broken = AudioFixtures::undecodable(content);
    QVERIFY(!broken.isEmpty());
    Rig rig;
    QSignalSpy errors(&rig.handler, &SongAudioHandler::playerErrorChanged);
    const auto outcome = awaitTask(rig.service.playLocalSongs({LocalSong("bad", "Bad", "", "", broken)}, 0));
    QVERIFY(outcome.finished && !outcome.failed);
    QCOMPARE(errors.size(), 1);
    QVERIFY(rig.handler.playerError().has_value());
    QVERIFY2(rig.handler.playerError()->startsWith("load: "), qPrintable(*rig.handler.playerError()));
    // The prefix "load: " is 6 characters long, so a greater size means that some error text
    // follows it.
    QVERIFY(rig.handler.playerError()->size() > 6);
    rig.service.consumePlayerError();

    QVERIFY(!awaitTask(rig.service.playLocalSongs({LocalSong("good", "Good", "", "", AudioFixtures::file("flac"))}, 0)).failed);
    QCOMPARE(rig.handler.playerError(), std::nullopt);
    QTRY_VERIFY_WITH_TIMEOUT(rig.service.position() >= 200ms, 10000);
    QCOMPARE(rig.service.current()->id(), QStringLiteral("good"));
  }

  void seekPreviousAndVolumeOnTheRealEngine() {
    Rig rig;
    // Starts at index 1, the song b, so that previous has an earlier song to go to.
    QVERIFY(!awaitTask(rig.service.playLocalSongs({LocalSong("a", "A", "", "", AudioFixtures::file("wav", "five")),
                                                   LocalSong("b", "B", "", "", AudioFixtures::file("mp3"))},
                                                  1))
                 .failed);
    QVERIFY(!awaitTask(rig.service.previous()).failed);  // within 3 s: goes back, to the first
    QTRY_COMPARE_WITH_TIMEOUT(rig.service.current()->id(), QStringLiteral("a"), 5000);
    QVERIFY(!awaitTask(rig.service.setVolume(0.4)).failed);
    QTRY_COMPARE(rig.service.volume(), 0.4);
    QVERIFY(!awaitTask(rig.service.togglePlay()).failed);
    // The song was playing, so the toggle pauses it; the state is polled because it may change
    // after the task ends.
    QTRY_VERIFY(!rig.service.isPlaying());
  }
};

QTEST_GUILESS_MAIN(PlaybackTest)
#include "playback_test.moc"
