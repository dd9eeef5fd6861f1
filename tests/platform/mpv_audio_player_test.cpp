#include "platform/mpv_audio_player.h"
#include "support/audio_fixtures.h"
#include "support/await_task.h"
#include "support/hostile_http_server.h"
#include "support/loopback_http_server.h"
#include "support/test_support.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;
using TestSupport::awaitTask;

Q_DECLARE_METATYPE(AudioSource::Kind)

namespace {

QList<AudioSource> files(const QStringList &paths) {
  QList<AudioSource> sources;
  for (const QString &path : paths) sources.append(AudioSource::file(path));
  return sources;
}

}  // namespace

// The real engine with the null output playing real encoded files.
class MpvAudioPlayerTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { qputenv("VIREL_AUDIO_OUTPUT", "null"); }

  void playsEachFormatToTheEnd_data() {
    QTest::addColumn<QString>("extension");
    for (const QString &extension : AudioFixtures::kPlayableFormats) QTest::newRow(qPrintable(extension)) << extension;
  }

  void playsEachFormatToTheEnd() {
    QFETCH(QString, extension);
    const QString path = AudioFixtures::file(extension);
    QVERIFY(!path.isEmpty());
    MpvAudioPlayer player;
    const auto loaded = awaitTask(player.setSources(files({path}), 0));
    QVERIFY2(loaded.finished && !loaded.failed, qPrintable(loaded.error));
    QCOMPARE(player.processingState(), ProcessingState::Ready);
    QCOMPARE(player.currentIndex(), std::optional<int>(0));
    QVERIFY(!player.playing());  // loading does not start playback
    QTRY_VERIFY_WITH_TIMEOUT(player.duration().has_value(), 5000);
    QVERIFY2(*player.duration() > 900ms && *player.duration() < 1200ms,
             qPrintable(QString::number(player.duration()->count())));

    QSignalSpy positions(&player, &AudioPlayer::positionChanged);
    QVERIFY(awaitTask(player.play()).finished);
    QTRY_VERIFY(player.playing());
    QTRY_COMPARE_WITH_TIMEOUT(player.processingState(), ProcessingState::Completed, 10000);
    QVERIFY(!positions.isEmpty());  // the start is told (playing on: see the position clock)
    QCOMPARE(player.currentIndex(), std::optional<int>(0));
  }

  // The queue goes from source to source by itself; "completed" comes once, after the last.
  void queueAdvancesByItselfAndCompletesAfterTheLast() {
    const QStringList paths = {AudioFixtures::file("mp3"), AudioFixtures::file("ogg"), AudioFixtures::file("flac")};
    MpvAudioPlayer player;
    QList<PlaybackEvent> events;
    connect(&player, &AudioPlayer::playbackEventOccurred, this, [&](const PlaybackEvent &e) { events.append(e); });
    QVERIFY(!awaitTask(player.setSources(files(paths), 0)).failed);
    QVERIFY(!awaitTask(player.play()).failed);
    QTRY_COMPARE_WITH_TIMEOUT(player.processingState(), ProcessingState::Completed, 15000);

    QList<int> indices;
    int completed = 0;
    for (const PlaybackEvent &e : events) {
      if (e.currentIndex && (indices.isEmpty() || indices.last() != *e.currentIndex)) indices.append(*e.currentIndex);
      if (e.processingState == ProcessingState::Completed) {
        ++completed;
        QCOMPARE(e.currentIndex, std::optional<int>(2));
      }
    }
    QCOMPARE(indices, (QList<int>{0, 1, 2}));
    QCOMPARE(completed, 1);

    // Going to the start of the first source plays the queue again.
    QVERIFY(!awaitTask(player.seek(0ms, 0)).failed);
    QTRY_COMPARE_WITH_TIMEOUT(player.currentIndex(), std::optional<int>(0), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(player.processingState(), ProcessingState::Ready, 5000);
  }

  void startsAtTheGivenSource() {
    const QStringList paths = {AudioFixtures::file("mp3"), AudioFixtures::file("wav"), AudioFixtures::file("opus")};
    MpvAudioPlayer player;
    QVERIFY(!awaitTask(player.setSources(files(paths), 2)).failed);
    QCOMPARE(player.currentIndex(), std::optional<int>(2));
    // A second queue replaces the first completely.
    QVERIFY(!awaitTask(player.setSources(files({paths[1]}), 0)).failed);
    QCOMPARE(player.currentIndex(), std::optional<int>(0));
    QVERIFY(awaitTask(player.seek(0ms, 1)).failed);  // the old queue's positions are gone
  }

  // A long queue (its files looked for off the window's thread) starts where asked, a missing
  // file in it fails alone, and of two long queues handed over one after the other the second
  // is the one in play.
  void aLongQueueIsHandedOverWhole() {
    const QString present = AudioFixtures::file("mp3");
    QStringList paths;
    for (int i = 0; i < 1500; ++i) paths.append(i == 701 ? QStringLiteral("/nowhere/gone.mp3") : present);
    MpvAudioPlayer player;
    QCoro::Task<> first = player.setSources(files(paths), 700);
    const auto second = awaitTask(player.setSources(files(paths.mid(0, 900)), 800));
    QVERIFY2(!second.failed, qPrintable(second.error));
    QVERIFY(!awaitTask(std::move(first)).failed);  // overtaken: it ends quietly
    QCOMPARE(player.currentIndex(), std::optional<int>(800));
    QTRY_COMPARE_WITH_TIMEOUT(player.processingState(), ProcessingState::Ready, 5000);
    QVERIFY(!awaitTask(player.seek(0ms, 899)).failed);  // the second queue's last place
    QVERIFY(awaitTask(player.seek(0ms, 1200)).failed);  // the first queue's places are gone
    QVERIFY(!awaitTask(player.setSources(files(paths), 700)).failed);
    QSignalSpy errors(&player, &AudioPlayer::errorOccurred);
    QVERIFY(!awaitTask(player.seek(0ms, 701)).failed);
    QTRY_VERIFY_WITH_TIMEOUT(!errors.isEmpty(), 5000);  // the missing file fails alone
    QTRY_COMPARE_WITH_TIMEOUT(player.currentIndex(), std::optional<int>(702), 5000);
  }

  void aNewEngineBeginsAtTheGivenSource() {
    // A new engine leaves its idle state while the rest of the queue is still arriving; it must
    // begin with the chosen source, not with the source that ends up first in its list.
    const QStringList paths = {AudioFixtures::file("mp3"), AudioFixtures::file("wav"), AudioFixtures::file("opus")};
    for (int round = 0; round < 15; ++round) {
      MpvAudioPlayer player;
      const auto loaded = awaitTask(player.setSources(files(paths), 1), 10s);
      QVERIFY2(loaded.finished && !loaded.failed, qPrintable(QStringLiteral("round %1: %2").arg(round).arg(loaded.error)));
      QCOMPARE(player.currentIndex(), std::optional<int>(1));
      QVERIFY(!awaitTask(player.dispose()).failed);
    }
  }

  void playsANetworkSourceOverLoopbackHttp() {
    const QString path = AudioFixtures::file("mp3", "network");
    QVERIFY(!path.isEmpty());
    LoopbackHttpServer server(AudioFixtures::folder());
    QVERIFY(server.isListening());
    MpvAudioPlayer player;
    const auto loaded = awaitTask(player.setSources({AudioSource::network(server.url("network.mp3"))}, 0));
    QVERIFY2(!loaded.failed, qPrintable(loaded.error));
    QVERIFY(!awaitTask(player.play()).failed);
    QTRY_COMPARE_WITH_TIMEOUT(player.processingState(), ProcessingState::Completed, 10000);
    QVERIFY(server.requestCount() >= 1);
  }

  void aMissingNetworkSourceFailsTheLoad() {
    LoopbackHttpServer server(AudioFixtures::folder());
    MpvAudioPlayer player;
    const auto loaded = awaitTask(player.setSources({AudioSource::network(server.url("absent.mp3"))}, 0));
    QVERIFY(loaded.finished);
    QVERIFY(loaded.failed);
  }

  // Only absolute paths of existing files and http(s) addresses reach the engine.
  void refusesUnsafeSources_data() {
    QTest::addColumn<AudioSource::Kind>("kind");
    QTest::addColumn<QString>("location");
    using K = AudioSource::Kind;
    QTest::newRow("relative path") << K::File << "tone.mp3";
    QTest::newRow("empty path") << K::File << "";
    QTest::newRow("missing file") << K::File << "/nonexistent/tone.mp3";
    QTest::newRow("folder") << K::File << "/tmp";
    QTest::newRow("protocol as file") << K::File << "av://lavfi:sine";
    QTest::newRow("file address") << K::Network << "file:///etc/passwd";
    QTest::newRow("ftp address") << K::Network << "ftp://127.0.0.1/tone.mp3";
    QTest::newRow("engine protocol") << K::Network << "memory://abc";
    QTest::newRow("no host") << K::Network << "http://";
    QTest::newRow("upper-case scheme") << K::Network << "HTTP://127.0.0.1/tone.mp3";
  }

  void refusesUnsafeSources() {
    QFETCH(AudioSource::Kind, kind);
    QFETCH(QString, location);
    MpvAudioPlayer player;
    // A bad source fails alone: as the start it fails the load with the refusal, never
    // reaching the engine, and the engine goes on with the next source of the queue.
    const auto loaded = awaitTask(player.setSources({{kind, location, {}}, AudioSource::file(AudioFixtures::file("mp3"))}, 0));
    QVERIFY(loaded.finished && loaded.failed);
    QVERIFY2(loaded.error.startsWith(QStringLiteral("not an")), qPrintable(loaded.error));
    QVERIFY(!awaitTask(player.play()).failed);
    QTRY_COMPARE_WITH_TIMEOUT(player.currentIndex(), std::optional<int>(1), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(player.position() >= std::chrono::milliseconds(100), 10000);
  }

  // Files the engine cannot decode fail the load with the engine's text; the player stays
  // usable for the next queue.
  void undecodableFilesFailTheLoad_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("zero bytes") << QByteArray();
    QTest::newRow("truncated m4a") << TestSupport::readFile(AudioFixtures::file("m4a")).left(600);
    QTest::newRow("noise") << QByteArray(4096, '\x5a');
  }

  void undecodableFilesFailTheLoad() {
    QFETCH(QByteArray, content);
    const QString broken = AudioFixtures::undecodable(content);
    QVERIFY(!broken.isEmpty());
    MpvAudioPlayer player;
    const auto loaded = awaitTask(player.setSources(files({broken}), 0));
    QVERIFY(loaded.finished);
    QVERIFY(loaded.failed);
    QVERIFY(!loaded.error.isEmpty());
    QVERIFY(!awaitTask(player.play()).failed);
    QTRY_COMPARE(player.processingState(), ProcessingState::Idle);  // not "completed": nothing ended

    const auto next = awaitTask(player.setSources(files({AudioFixtures::file("flac")}), 0));
    QVERIFY2(!next.failed, qPrintable(next.error));
    QTRY_COMPARE_WITH_TIMEOUT(player.processingState(), ProcessingState::Completed, 10000);
  }

  // A broken source met while the queue plays on is reported on the event stream.
  void aBrokenLaterSourceIsReportedAndSkipped() {
    QTemporaryDir dir;
    const QString broken = dir.filePath("empty.mp3");
    QVERIFY(TestSupport::writeFile(broken, {}));
    MpvAudioPlayer player;
    QSignalSpy errors(&player, &AudioPlayer::errorOccurred);
    QVERIFY(!awaitTask(player.setSources(files({AudioFixtures::file("wav"), broken, AudioFixtures::file("ogg")}), 0)).failed);
    QVERIFY(!awaitTask(player.play()).failed);
    QTRY_COMPARE_WITH_TIMEOUT(player.processingState(), ProcessingState::Completed, 15000);
    QCOMPARE(errors.size(), 1);
    QCOMPARE(player.currentIndex(), std::optional<int>(2));
  }

  void seeksAndSetsVolume() {
    MpvAudioPlayer player;
    QVERIFY(!awaitTask(player.setSources(files({AudioFixtures::file("flac", "long")}), 0)).failed);
    QVERIFY(!awaitTask(player.seek(600ms)).failed);
    QTRY_VERIFY(player.position() >= 590ms);

    QSignalSpy volumes(&player, &AudioPlayer::volumeChanged);
    QVERIFY(!awaitTask(player.setVolume(0.25)).failed);
    QTRY_COMPARE(player.volume(), 0.25);
    QVERIFY(!awaitTask(player.setVolume(1.0)).failed);
    QTRY_COMPARE(player.volume(), 1.0);
    QCOMPARE(volumes.size(), 2);
  }

  // Playing, the position is told in each whole second it passes, not many times a second, and
  // position() runs on in between; paused, it stands still and nothing is told; a seek while
  // paused is told at once, where it went (the engine itself reads a little short of it), and
  // playing resumes from there.
  void thePositionClockRunsWhilePlayingOnly() {
    const QString path = AudioFixtures::tone(QStringLiteral("ogg"), 3.5, QStringLiteral("clock"));
    QVERIFY(!path.isEmpty());
    MpvAudioPlayer player;
    QVERIFY(!awaitTask(player.setSources(files({path}), 0)).failed);
    QList<std::chrono::milliseconds> told;
    connect(&player, &AudioPlayer::positionChanged, this, [&](std::chrono::milliseconds p) { told.append(p); });
    QVERIFY(!awaitTask(player.play()).failed);

    // Sampled every 50 ms for 2.4 s: it moves between reports and never goes back.
    QList<std::chrono::milliseconds> samples;
    QElapsedTimer playing;
    playing.start();
    while (playing.elapsed() < 2400) {
      QTest::qWait(50);
      samples.append(player.position());
    }
    for (int i = 1; i < samples.size(); ++i)
      QVERIFY2(samples[i] + 100ms >= samples[i - 1],
               qPrintable(QStringLiteral("%1 after %2").arg(samples[i].count()).arg(samples[i - 1].count())));
    QVERIFY2(samples.last() >= 1800ms, qPrintable(QString::number(samples.last().count())));
    const QSet<qint64> distinct = [&] {
      QSet<qint64> values;
      for (auto sample : samples) values.insert(sample.count() / 100);
      return values;
    }();
    QVERIFY2(distinct.size() >= 15, qPrintable(QString::number(distinct.size())));
    for (const auto second : {1000ms, 2000ms}) {
      const bool inIt = std::any_of(told.cbegin(), told.cend(), [&](auto p) { return p >= second && p < second + 1000ms; });
      QVERIFY2(inIt, qPrintable(QStringLiteral("nothing told in second %1").arg(second.count() / 1000)));
    }
    QVERIFY2(told.size() <= 8, qPrintable(QStringLiteral("%1 reports in 2.4 s").arg(told.size())));

    QVERIFY(!awaitTask(player.pause()).failed);
    QTRY_VERIFY(!player.playing());
    QTest::qWait(200);  // the reading taken as it stopped
    const auto stopped = player.position();
    told.clear();
    QTest::qWait(1200);
    QCOMPARE(player.position(), stopped);
    QVERIFY2(told.isEmpty(), qPrintable(QString::number(told.first().count())));

    QVERIFY(!awaitTask(player.seek(500ms)).failed);
    QTRY_VERIFY_WITH_TIMEOUT(!told.isEmpty(), 2000);
    QVERIFY2(qAbs(told.last().count() - 500) < 50, qPrintable(QString::number(told.last().count())));
    QTest::qWait(300);
    QCOMPARE(player.position(), told.last());
    QVERIFY(!awaitTask(player.play()).failed);
    QTRY_VERIFY(player.playing());
    QTest::qWait(300);
    QVERIFY2(player.position() >= 700ms && player.position() < 1100ms, qPrintable(QString::number(player.position().count())));
  }

  // A seek that arrives while the next source is still opening (the song sought in has just
  // ended) has nothing to seek in: it ends quietly instead of failing with the engine's refusal.
  void aSeekBetweenTwoSourcesEndsQuietly() {
    HostileHttpServer stalled([](HostileHttpServer::Connection &c) { c.pause(60000); });
    QVERIFY(stalled.isListening());
    MpvAudioPlayer player;
    const QList<AudioSource> queue{AudioSource::file(AudioFixtures::file("ogg")),
                                   AudioSource::network(stalled.url(QStringLiteral("/next.mp3")))};
    QVERIFY(!awaitTask(player.setSources(queue, 0)).failed);
    QVERIFY(!awaitTask(player.play()).failed);
    QTRY_VERIFY_WITH_TIMEOUT(player.currentIndex() == std::optional<int>(1) &&
                                 player.processingState() == ProcessingState::Loading,
                             10000);
    const auto sought = awaitTask(player.seek(500ms));
    QVERIFY(sought.finished);
    QVERIFY2(!sought.failed, qPrintable(sought.error));
    QCOMPARE(player.currentIndex(), std::optional<int>(1));
  }

  void disposeReleasesTheEngine() {
    MpvAudioPlayer player;
    QVERIFY(!awaitTask(player.setSources(files({AudioFixtures::file("mp3")}), 0)).failed);
    QVERIFY(!awaitTask(player.dispose()).failed);
    QVERIFY(awaitTask(player.play()).failed);
  }
};

QTEST_GUILESS_MAIN(MpvAudioPlayerTest)
#include "mpv_audio_player_test.moc"
