#include "services/song_audio_handler.h"

#include "foundation/crash_log.h"
#include "support/await_task.h"
#include "support/fake_audio_player.h"
#include "support/test_support.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;
using TestSupport::awaitTask;

namespace {

// Songs written as short words: "a" a local file that exists, "a!" a local file that is
// missing, "r:a" a server song; the word before "!" or after "r:" is the id.
QList<Song> songsFrom(const QStringList &words, const QTemporaryDir &dir) {
  QList<Song> songs;
  for (const QString &word : words) {
    if (word.startsWith("r:")) {
      const QString id = word.mid(2);
      songs.append(Song(id, id, "Artist", "Album", 0, std::nullopt, "http://127.0.0.1:9/" + id, {}));
      continue;
    }
    const bool missing = word.endsWith('!');
    const QString id = missing ? word.chopped(1) : word;
    const QString path = dir.filePath((missing ? "gone-" : "") + id + ".mp3");
    if (!missing) TestSupport::writeFile(path, "x");
    songs.append(Song(id, id, "Artist", "Album", 0, std::nullopt, path, path));
  }
  return songs;
}

QStringList idsOf(const QList<MediaItem> &items) {
  QStringList ids;
  for (const MediaItem &item : items) ids.append(item.id);
  return ids;
}

struct Rig {
  QTemporaryDir dir;
  FakeAudioPlayer *player = new FakeAudioPlayer;
  SongAudioHandler handler{std::unique_ptr<AudioPlayer>(player)};

  QList<Song> songs(const QStringList &words) const { return songsFrom(words, dir); }
  void load(const QStringList &words, int start) {
    const auto outcome = awaitTask(handler.load(songs(words), start));
    QVERIFY(outcome.finished && !outcome.failed);
    player->calls.clear();
  }
};

}  // namespace

class SongAudioHandlerTest : public QObject {
  Q_OBJECT

 private slots:
  // Which songs are kept and where the queue starts.
  void load_data() {
    QTest::addColumn<QStringList>("songs");
    QTest::addColumn<int>("start");
    QTest::addColumn<QStringList>("expectedQueue");
    QTest::addColumn<int>("expectedIndex");
    QTest::newRow("start in range") << QStringList{"a", "b", "c"} << 1 << QStringList{"a", "b", "c"} << 1;
    QTest::newRow("start past the end is the last") << QStringList{"a", "b", "c"} << 7 << QStringList{"a", "b", "c"} << 2;
    QTest::newRow("negative start is the first") << QStringList{"a", "b", "c"} << -3 << QStringList{"a", "b", "c"} << 0;
    QTest::newRow("missing start file starts at 0") << QStringList{"a", "b!", "c"} << 1 << QStringList{"a", "c"} << 0;
    QTest::newRow("start found by id among kept") << QStringList{"a!", "b", "c"} << 2 << QStringList{"b", "c"} << 1;
    QTest::newRow("first song with the id") << QStringList{"a", "b", "a"} << 2 << QStringList{"a", "b", "a"} << 0;
    QTest::newRow("server songs always kept") << QStringList{"r:x", "a!", "r:y"} << 2 << QStringList{"x", "y"} << 1;
    QTest::newRow("clamped start of a missing song") << QStringList{"a", "b!"} << 9 << QStringList{"a"} << 0;
  }

  void load() {
    QFETCH(QStringList, songs);
    QFETCH(int, start);
    QFETCH(QStringList, expectedQueue);
    QFETCH(int, expectedIndex);
    Rig rig;
    QSignalSpy items(&rig.handler, &SongAudioHandler::mediaItemChanged);
    const auto outcome = awaitTask(rig.handler.load(rig.songs(songs), start));
    QVERIFY(outcome.finished && !outcome.failed);

    QCOMPARE(idsOf(rig.handler.queue()), expectedQueue);
    QCOMPARE(rig.handler.mediaItem()->id, expectedQueue[expectedIndex]);
    QVERIFY(items.size() >= 1);
    const QStringList expectedCalls = {QStringLiteral("setSources(%1@%2)").arg(expectedQueue.size()).arg(expectedIndex),
                                       QStringLiteral("play")};
    QCOMPARE(rig.player->calls, expectedCalls);
    QCOMPARE(rig.player->sources.size(), expectedQueue.size());
    QCOMPARE(rig.handler.playerError(), std::nullopt);
  }

  // Nothing playable: queue, position and player stay as they were, nothing is reported.
  void loadWithoutPlayableSongsChangesNothing_data() {
    QTest::addColumn<QStringList>("songs");
    QTest::newRow("empty list") << QStringList{};
    QTest::newRow("every file missing") << QStringList{"x!", "y!"};
    QTest::newRow("empty path") << QStringList{"!"};
  }

  void loadWithoutPlayableSongsChangesNothing() {
    QFETCH(QStringList, songs);
    Rig rig;
    rig.load({"a", "b"}, 1);
    QSignalSpy queueChanges(&rig.handler, &SongAudioHandler::queueChanged);
    QVERIFY(!awaitTask(rig.handler.load(rig.songs(songs), 0)).failed);
    QCOMPARE(idsOf(rig.handler.queue()), (QStringList{"a", "b"}));
    QCOMPARE(rig.handler.mediaItem()->id, QStringLiteral("b"));
    QVERIFY(rig.player->calls.isEmpty());
    QCOMPARE(queueChanges.size(), 0);
    QCOMPARE(rig.handler.playerError(), std::nullopt);
  }

  // Sources: local files as file sources, server songs as network sources, items as tags.
  void loadHandsOverSources() {
    Rig rig;
    const QList<Song> songs = rig.songs({"a", "r:x"});
    QVERIFY(!awaitTask(rig.handler.load(songs, 0)).failed);
    QCOMPARE(rig.player->sources.size(), 2);
    QCOMPARE(rig.player->sources[0].kind, AudioSource::Kind::File);
    QCOMPARE(rig.player->sources[0].location, songs[0].streamUrl());
    QCOMPARE(rig.player->sources[1].kind, AudioSource::Kind::Network);
    QCOMPARE(rig.player->sources[1].location, QStringLiteral("http://127.0.0.1:9/x"));
    QCOMPARE(rig.player->sources[1].tag.id, QStringLiteral("x"));
  }

  // Failures of loading and starting become texts; the load itself never throws.
  void loadFailuresBecomeTexts_data() {
    QTest::addColumn<int>("loadAnswer");
    QTest::addColumn<int>("playAnswer");
    QTest::addColumn<QString>("expected");
    using A = FakeAudioPlayer::Answer;
    QTest::newRow("load fails") << int(A::Fail) << int(A::Succeed) << "load: engine failure";
    QTest::newRow("load times out") << int(A::Hang) << int(A::Succeed) << "load: timed out after 0.2 s";
    QTest::newRow("play fails") << int(A::Succeed) << int(A::Fail) << "play: engine failure";
    QTest::newRow("play times out") << int(A::Succeed) << int(A::Hang) << "play: timed out after 0.1 s";
    QTest::newRow("both fail: the later text stays") << int(A::Fail) << int(A::Fail) << "play: engine failure";
  }

  void loadFailuresBecomeTexts() {
    QFETCH(int, loadAnswer);
    QFETCH(int, playAnswer);
    QFETCH(QString, expected);
    Rig rig;
    rig.handler.setTimeLimits(200ms, 100ms);
    rig.player->loadAnswer = FakeAudioPlayer::Answer(loadAnswer);
    rig.player->playAnswer = FakeAudioPlayer::Answer(playAnswer);
    const auto outcome = awaitTask(rig.handler.load(rig.songs({"a", "b"}), 1), 5s);
    QVERIFY(outcome.finished);
    QVERIFY(!outcome.failed);
    QCOMPARE(rig.handler.playerError(), std::optional<QString>(expected));
    QCOMPARE(rig.player->calls, (QStringList{"setSources(2@1)", "play"}));  // play is asked after a failed load
    QCOMPARE(rig.handler.mediaItem()->id, QStringLiteral("b"));              // published before the wait
    emit rig.player->released();
  }

  void realTimeLimits() {
    QCOMPARE(SongAudioHandler::kLoadTimeLimit, 25000ms);
    QCOMPARE(SongAudioHandler::kPlayTimeLimit, 8000ms);
  }

  // Moving by queue position, with wrap-around both ways and the 3-second rule of previous.
  void skips_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<qint64>("positionMs");
    QTest::addColumn<bool>("next");
    QTest::addColumn<QStringList>("expectedCalls");
    QTest::newRow("next") << 0 << qint64(0) << true << QStringList{"seek(0@1)", "play"};
    QTest::newRow("next on the last wraps to the first") << 2 << qint64(0) << true << QStringList{"seek(0@0)", "play"};
    QTest::newRow("previous") << 2 << qint64(1000) << false << QStringList{"seek(0@1)", "play"};
    QTest::newRow("previous on the first wraps to the last") << 0 << qint64(2000) << false << QStringList{"seek(0@2)", "play"};
    QTest::newRow("previous at exactly 3 s goes back") << 1 << qint64(3000) << false << QStringList{"seek(0@0)", "play"};
    QTest::newRow("previous after 3 s restarts") << 1 << qint64(3001) << false << QStringList{"seek(0)"};
    QTest::newRow("previous on the first after 3 s restarts") << 0 << qint64(3001) << false << QStringList{"seek(0)"};
  }

  void skips() {
    QFETCH(int, index);
    QFETCH(qint64, positionMs);
    QFETCH(bool, next);
    QFETCH(QStringList, expectedCalls);
    Rig rig;
    rig.load({"a", "b", "c"}, index);
    rig.player->setPositionNow(std::chrono::milliseconds{positionMs});
    rig.player->calls.clear();
    QVERIFY(!awaitTask(next ? rig.handler.skipToNext() : rig.handler.skipToPrevious()).failed);
    QCOMPARE(rig.player->calls, expectedCalls);
  }

  void skipsWithoutQueueDoNothing() {
    Rig rig;
    QVERIFY(!awaitTask(rig.handler.skipToNext()).failed);
    QVERIFY(!awaitTask(rig.handler.skipToPrevious()).failed);
    QVERIFY(rig.player->calls.isEmpty());
  }

  void failedJumpBecomesSeekText() {
    Rig rig;
    rig.load({"a", "b"}, 0);
    rig.player->seekAnswer = FakeAudioPlayer::Answer::Fail;
    QVERIFY(!awaitTask(rig.handler.skipToNext()).failed);
    QCOMPARE(rig.handler.playerError(), std::optional<QString>("seek: engine failure"));
  }

  // The engine moves on by itself; the handler follows; after the last song the first starts.
  void queueRepeatsWithoutEnd() {
    Rig rig;
    rig.load({"a", "b", "c"}, 0);
    rig.player->advanceTo(1);
    QCOMPARE(rig.handler.mediaItem()->id, QStringLiteral("b"));
    rig.player->advanceTo(2);
    QCOMPARE(rig.handler.playbackState().queueIndex, std::optional<int>(2));
    rig.player->calls.clear();
    rig.player->completeQueue();
    QTRY_COMPARE(rig.player->calls, (QStringList{"seek(0@0)", "play"}));
    QCOMPARE(rig.handler.mediaItem()->id, QStringLiteral("a"));
  }

  void queueOfOneSongPlaysItAgainAndAgain() {
    Rig rig;
    rig.load({"a"}, 0);
    for (int round = 0; round < 3; ++round) {
      rig.player->calls.clear();
      rig.player->completeQueue();
      QTRY_COMPARE(rig.player->calls, (QStringList{"seek(0@0)", "play"}));
    }
  }

  void eventOutsideTheQueueKeepsThePosition() {
    Rig rig;
    rig.load({"a", "b"}, 1);
    QSignalSpy items(&rig.handler, &SongAudioHandler::mediaItemChanged);
    rig.player->advanceTo(5);
    QCOMPARE(items.size(), 0);
    QCOMPARE(rig.handler.playbackState().queueIndex, std::optional<int>(1));
  }

  void playbackStateFollowsThePlayer() {
    Rig rig;
    rig.load({"a", "b"}, 0);
    QVERIFY(rig.handler.playbackState().playing);  // the playing flag follows at once
    rig.player->advanceTo(1);                       // the controls follow with the next event
    const PlaybackState playing = rig.handler.playbackState();
    QCOMPARE(playing.processingState, ProcessingState::Ready);
    QCOMPARE(playing.controls, (QList<MediaControl>{MediaControl::Pause, MediaControl::Stop,
                                                    MediaControl::SkipToPrevious, MediaControl::SkipToNext}));
    QCOMPARE(playing.systemActions.size(), 3);
    QCOMPARE(playing.compactActionIndices, (QList<int>{0, 1, 2}));
    QCOMPARE(playing.queueIndex, std::optional<int>(1));

    rig.player->setPlayingNow(false);
    QVERIFY(!rig.handler.playbackState().playing);
    QVERIFY(!rig.handler.isPlaying());
    rig.player->advanceTo(0);
    QCOMPARE(rig.handler.playbackState().controls.first(), MediaControl::Play);
  }

  void volumeIsClamped_data() {
    QTest::addColumn<double>("volume");
    QTest::addColumn<QString>("expectedCall");
    QTest::newRow("above") << 1.7 << "volume(1)";
    QTest::newRow("below") << -0.2 << "volume(0)";
    QTest::newRow("inside") << 0.5 << "volume(0.5)";
    QTest::newRow("not a number") << std::nan("") << "volume(0)";
  }

  void volumeIsClamped() {
    QFETCH(double, volume);
    QFETCH(QString, expectedCall);
    Rig rig;
    QVERIFY(!awaitTask(rig.handler.setVolume(volume)).failed);
    QCOMPARE(rig.player->calls, QStringList{expectedCall});
  }

  void togglePlayAndItsFailure() {
    Rig rig;
    rig.load({"a"}, 0);
    QVERIFY(!awaitTask(rig.handler.togglePlay()).failed);
    QVERIFY(!awaitTask(rig.handler.togglePlay()).failed);
    QCOMPARE(rig.player->calls, (QStringList{"pause", "play"}));
    rig.player->setPlayingNow(false);
    rig.player->playAnswer = FakeAudioPlayer::Answer::Fail;
    const auto outcome = awaitTask(rig.handler.togglePlay());
    QVERIFY(outcome.failed);  // reaches the caller, not playerError
    QCOMPARE(rig.handler.playerError(), std::nullopt);
  }

  void playerErrorNotifiesOnlyOnChange() {
    Rig rig;
    QSignalSpy changes(&rig.handler, &SongAudioHandler::playerErrorChanged);
    rig.player->seekAnswer = FakeAudioPlayer::Answer::Fail;
    rig.load({"a", "b"}, 0);
    QVERIFY(!awaitTask(rig.handler.skipToNext()).failed);
    QVERIFY(!awaitTask(rig.handler.skipToNext()).failed);
    QCOMPARE(changes.size(), 1);
    rig.handler.setPlayerError(std::nullopt);
    QCOMPARE(changes.size(), 2);
    QVERIFY(!awaitTask(rig.handler.skipToNext()).failed);
    QCOMPARE(changes.size(), 3);
  }

  void mediaItemOfASong_data() {
    QTest::addColumn<qint64>("duration");
    QTest::addColumn<QString>("streamUrl");
    QTest::addColumn<qint64>("expectedDuration");  // -1: none
    QTest::addColumn<bool>("expectPicture");
    QTest::newRow("no duration") << qint64(0) << "/music/a.mp3" << qint64(-1) << true;
    QTest::newRow("negative duration") << qint64(-5) << "/music/a.mp3" << qint64(-1) << true;
    QTest::newRow("one millisecond") << qint64(1) << "/music/a.mp3" << qint64(1) << true;
    QTest::newRow("remote has no picture") << qint64(200000) << "https://host/a" << qint64(200000) << false;
    QTest::newRow("upper-case scheme is a file") << qint64(0) << "HTTP://host/a" << qint64(-1) << true;
    QTest::newRow("empty address is a file") << qint64(0) << "" << qint64(-1) << true;
  }

  void mediaItemOfASong() {
    QFETCH(qint64, duration);
    QFETCH(QString, streamUrl);
    QFETCH(qint64, expectedDuration);
    QFETCH(bool, expectPicture);
    const Song song("id1", "Title", "Artist", "Album", duration, std::nullopt, streamUrl, streamUrl);
    const MediaItem item = SongAudioHandler::toMediaItem(song);
    QCOMPARE(item.id, QStringLiteral("id1"));
    QCOMPARE(item.title, QStringLiteral("Title"));
    QCOMPARE(item.artist, QStringLiteral("Artist"));
    QCOMPARE(item.album, QStringLiteral("Album"));
    QVERIFY(item.playable);
    QCOMPARE(item.duration.has_value(), expectedDuration >= 0);
    if (expectedDuration >= 0) QCOMPARE(item.duration->count(), expectedDuration);
    QCOMPARE(item.artUri.has_value(), expectPicture);
    if (expectPicture && !streamUrl.isEmpty()) QCOMPARE(item.artUri->toLocalFile(), streamUrl);
  }

  // A later source that fails while the queue plays on is told to the user, once per text.
  void laterSourceFailuresReachTheUser() {
    Rig rig;
    QSignalSpy changes(&rig.handler, &SongAudioHandler::playerErrorChanged);
    emit rig.player->errorOccurred(QStringLiteral("unrecognized file format"));
    QCOMPARE(rig.handler.playerError(), std::optional<QString>(QStringLiteral("play: unrecognized file format")));
    emit rig.player->errorOccurred(QStringLiteral("unrecognized file format"));
    QCOMPARE(changes.count(), 1);
  }

  void disposeReleasesThePlayer() {
    Rig rig;
    QVERIFY(!awaitTask(rig.handler.dispose()).failed);
    QVERIFY(rig.player->disposed);
  }
};

QTEST_GUILESS_MAIN(SongAudioHandlerTest)
#include "song_audio_handler_test.moc"
