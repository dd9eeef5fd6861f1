// A sound device that cannot be opened, on the real engine: an audio output name that does
// not exist stands for a device that is missing, busy or unplugged.

#include "platform/mpv_audio_player.h"
#include "services/player_service.h"
#include "services/song_audio_handler.h"
#include "support/audio_fixtures.h"
#include "support/await_task.h"

#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using TestSupport::awaitTask;

class SoundDeviceTest : public QObject {
  Q_OBJECT

 private slots:
  void stopsAtTheSongAndTriesAgainAtTheNextPlay() {
    qputenv("VIREL_AUDIO_OUTPUT", "virel-no-such-output");
    SongAudioHandler handler(std::make_unique<MpvAudioPlayer>());
    PlayerService service(handler);
    QSignalSpy failures(&handler, &SongAudioHandler::outputFailed);
    QSignalSpy errors(&handler, &SongAudioHandler::playerErrorChanged);
    QList<LocalSong> songs;
    for (const QString name : {"one", "two", "three"})
      songs.append(LocalSong(name, name, "", "", AudioFixtures::tone(QStringLiteral("mp3"), 3.0, name)));

    QVERIFY(!awaitTask(service.playLocalSongs(songs, 0)).failed);
    QTRY_COMPARE_WITH_TIMEOUT(failures.size(), 1, 15000);
    // The engine is not let through the rest of the queue: it waits at the first song.
    QTest::qWait(1500);
    QCOMPARE(failures.size(), 1);
    QCOMPARE(service.current()->id(), QStringLiteral("one"));
    QCOMPARE(handler.playbackState().queueIndex, std::optional<int>(0));
    QVERIFY(!service.isPlaying());
    QVERIFY(!handler.player().playing());
    QCOMPARE(errors.size(), 0);  // not a broken song: no "load:" or "play:" text

    // Play tries the device again (and fails again, once).
    QVERIFY(!awaitTask(service.togglePlay()).failed);
    QTRY_COMPARE_WITH_TIMEOUT(failures.size(), 2, 15000);
    QTest::qWait(1000);
    QCOMPARE(failures.size(), 2);
    QCOMPARE(service.current()->id(), QStringLiteral("one"));
    QVERIFY(!service.isPlaying());

    // So does going to the next song: it stays there.
    QVERIFY(!awaitTask(service.next()).failed);
    QTRY_COMPARE_WITH_TIMEOUT(failures.size(), 3, 15000);
    QTest::qWait(1000);
    QCOMPARE(failures.size(), 3);
    QCOMPARE(service.current()->id(), QStringLiteral("two"));
    QVERIFY(!service.isPlaying());
    QCOMPARE(errors.size(), 0);
    awaitTask(service.dispose(), 10s);
  }

  // With a working device a broken file still gives its error text and the next song plays.
  void aBrokenFileIsNotADeviceFailure() {
    qputenv("VIREL_AUDIO_OUTPUT", "null");
    SongAudioHandler handler(std::make_unique<MpvAudioPlayer>());
    PlayerService service(handler);
    QSignalSpy failures(&handler, &SongAudioHandler::outputFailed);
    const QString broken = AudioFixtures::undecodable(QByteArray("not audio at all"));
    QVERIFY(!broken.isEmpty());
    QList<LocalSong> songs{LocalSong("good", "Good", "", "", AudioFixtures::tone(QStringLiteral("mp3"), 0.5, "short")),
                           LocalSong("bad", "Bad", "", "", broken),
                           LocalSong("after", "After", "", "", AudioFixtures::tone(QStringLiteral("mp3"), 3.0, "after"))};
    QVERIFY(!awaitTask(service.playLocalSongs(songs, 0)).failed);
    QTRY_COMPARE_WITH_TIMEOUT(service.current()->id(), QStringLiteral("after"), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(service.isPlaying(), 5000);
    QCOMPARE(failures.size(), 0);
    awaitTask(service.dispose(), 10s);
  }
};

QTEST_GUILESS_MAIN(SoundDeviceTest)
#include "sound_device_test.moc"
