#include "services/player_service.h"

#include "services/song_audio_handler.h"
#include "support/await_task.h"
#include "support/fake_audio_player.h"
#include "support/test_support.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;
using TestSupport::awaitTask;

namespace {

// Short words for songs: "a" an existing local file, "a!" a missing local file, "r:a" a
// server song; the id is the word without its marks.
struct Rig {
  // Member order matters: the handler is built from the player and the service from the handler,
  // and destruction runs in reverse, with the folder of song files going last.
  QTemporaryDir dir;
  // The handler below owns this object; the plain pointer stays here so that tests can steer the
  // player and read its calls for as long as the Rig lives.
  FakeAudioPlayer *player = new FakeAudioPlayer;
  SongAudioHandler handler{std::unique_ptr<AudioPlayer>(player)};
  PlayerService service{handler};

  // "a" creates a.flac, while "a!" gives gone-a.flac, which is never written. The prefix keeps a
  // missing song from finding the file of an existing song with the same id.
  QString pathOf(const QString &word) const {
    const bool missing = word.endsWith('!');
    const QString id = missing ? word.chopped(1) : word;
    const QString path = dir.filePath((missing ? "gone-" : "") + id + ".flac");
    if (!missing) TestSupport::writeFile(path, "x");
    return path;
  }
  QList<LocalSong> locals(const QStringList &words) const {
    QList<LocalSong> list;
    for (const QString &word : words)
      list.append(LocalSong(QString(word).remove('!'), "T " + word, "Ar", "Al", pathOf(word)));
    return list;
  }
  // Local words go through the service's own conversion, so they look just as they would in the
  // app. "r:a" and "a" both get the id "a", so a queue holding both could not tell them apart by
  // id.
  Song song(const QString &word) const {
    if (word.startsWith("r:")) {
      const QString id = word.mid(2);
      return Song(id, id, "Ar", "Al", 180000, "http://127.0.0.1:9/c.jpg", "http://127.0.0.1:9/s/" + id,
                  "http://127.0.0.1:9/d/" + id);
    }
    return PlayerService::localToSong(locals({word}).first());
  }
  QList<Song> songs(const QStringList &words) const {
    QList<Song> list;
    for (const QString &word : words) list.append(song(word));
    return list;
  }
};

// Keeps order and duplicates, so a comparison checks the whole queue.
QStringList idsOf(const QList<Song> &songs) {
  QStringList ids;
  for (const Song &song : songs) ids.append(song.id());
  return ids;
}

}  // namespace

class PlayerServiceTest : public QObject {
  Q_OBJECT

 private slots:
  void localToSong() {
    const LocalSong local("local_1", "Title", "Artist", "Album", "/music/a.mp3");
    const Song song = PlayerService::localToSong(local);
    // A local song has no known length, given as 0, and no cover, and its path fills both address
    // fields.
    QCOMPARE(song, Song("local_1", "Title", "Artist", "Album", 0, std::nullopt, "/music/a.mp3", "/music/a.mp3"));
    QVERIFY(PlayerService::isLocal(song));
    // The first of the two addresses decides: a web address there makes the song remote although
    // the second is empty, and an empty one counts as local.
    QVERIFY(!PlayerService::isLocal(Song("x", "", "", "", 0, std::nullopt, "https://h/x", "")));
    QVERIFY(PlayerService::isLocal(Song("x", "", "", "", 0, std::nullopt, "", "")));
  }

  // Which local song starts, and when nothing happens at all.
  void playLocalSongs_data() {
    QTest::addColumn<QStringList>("locals");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("expectedCurrent");  // empty: nothing happens
    QTest::addColumn<QString>("expectedLoad");
    // The recorded text reads as number of sources, then start index: three songs, starting at
    // index 1.
    QTest::newRow("chosen song") << QStringList{"a", "b", "c"} << 1 << "b" << "setSources(3@1)";
    QTest::newRow("empty list") << QStringList{} << 0 << "" << "";
    QTest::newRow("index equal to the length") << QStringList{"a", "b"} << 2 << "" << "";
    QTest::newRow("negative index") << QStringList{"a", "b"} << -1 << "" << "";
    // Missing files are left out for the player, which shifts the start: of a, b!, c it gets only
    // a and c, and c is at index 1 of those two.
    QTest::newRow("chosen missing, next exists") << QStringList{"a", "b!", "c"} << 1 << "c" << "setSources(2@1)";
    QTest::newRow("chosen missing, later one exists") << QStringList{"a!", "b!", "c"} << 0 << "c" << "setSources(1@0)";
    // The search for an existing file only goes forward from the chosen index. Song "a" exists but
    // comes earlier, so nothing starts.
    QTest::newRow("chosen and every later missing") << QStringList{"a", "b!", "c!"} << 1 << "" << "";
  }

  void playLocalSongs() {
    QFETCH(QStringList, locals);
    QFETCH(int, index);
    QFETCH(QString, expectedCurrent);
    QFETCH(QString, expectedLoad);
    Rig rig;
    QSignalSpy changes(&rig.service, &PlayerService::changed);
    // An empty list or an index outside it is no error: the task ends normally and nothing else
    // changes.
    QVERIFY(!awaitTask(rig.service.playLocalSongs(rig.locals(locals), index)).failed);
    if (expectedCurrent.isEmpty()) {
      QVERIFY(!rig.service.hasCurrent());
      QVERIFY(rig.service.queue().isEmpty());
      QVERIFY(rig.player->calls.isEmpty());
      QCOMPARE(changes.size(), 0);
      return;
    }
    QCOMPARE(rig.service.current()->id(), expectedCurrent);
    // The queue can be longer than the player's list: for a, b!, c it holds three songs while the
    // player gets two, so an index in one is not valid in the other.
    QCOMPARE(idsOf(rig.service.queue()), QStringList(locals).replaceInStrings("!", ""));  // missing files included
    // value(0) gives an empty string when nothing was called, so the comparison fails cleanly
    // instead of reading past the end.
    QCOMPARE(rig.player->calls.value(0), expectedLoad);
    QVERIFY(changes.size() >= 1);
  }

  // The queue built around a chosen song.
  void playSong_data() {
    QTest::addColumn<QString>("song");
    QTest::addColumn<QStringList>("queue");
    QTest::addColumn<QStringList>("expectedQueue");  // empty: nothing happens
    QTest::addColumn<QString>("expectedCurrent");
    QTest::newRow("song in the queue") << "r:b" << QStringList{"r:a", "r:b", "c"} << QStringList{"a", "b", "c"} << "b";
    QTest::newRow("server song not in the queue goes first")
        << "r:x" << QStringList{"a", "r:b"} << QStringList{"x", "a", "b"} << "x";
    QTest::newRow("existing local song not in the queue goes first")
        << "x" << QStringList{"a"} << QStringList{"x", "a"} << "x";
    // When the chosen local file is missing, the missing songs are taken out and the first one
    // left starts: x! with a!, b, c gives b, c, starting at b.
    QTest::newRow("missing local song starts the first playable")
        << "x!" << QStringList{"a!", "b", "c"} << QStringList{"b", "c"} << "b";
    QTest::newRow("missing local song in the queue is dropped too")
        << "a!" << QStringList{"a!", "b"} << QStringList{"b"} << "b";
    QTest::newRow("missing local song, nothing playable") << "x!" << QStringList{"a!"} << QStringList{} << "";
    QTest::newRow("server song, empty queue") << "r:x" << QStringList{} << QStringList{"x"} << "x";
    // The same song may be queued twice. The start is the first match, index 0 here, and both
    // copies stay.
    QTest::newRow("first song with the id") << "r:b" << QStringList{"r:b", "a", "r:b"} << QStringList{"b", "a", "b"} << "b";
  }

  void playSong() {
    QFETCH(QString, song);
    QFETCH(QStringList, queue);
    QFETCH(QStringList, expectedQueue);
    QFETCH(QString, expectedCurrent);
    Rig rig;
    QVERIFY(!awaitTask(rig.service.playSong(rig.song(song), rig.songs(queue))).failed);
    if (expectedQueue.isEmpty()) {
      QVERIFY(!rig.service.hasCurrent());
      QVERIFY(rig.player->calls.isEmpty());
      return;
    }
    QCOMPARE(idsOf(rig.service.queue()), expectedQueue);
    QCOMPARE(rig.service.current()->id(), expectedCurrent);
    // Finds the first match, which is also the start expected for the row with a repeated id.
    const int start = int(expectedQueue.indexOf(expectedCurrent));
    QCOMPARE(rig.player->calls.value(0), QStringLiteral("setSources(%1@%2)").arg(expectedQueue.size()).arg(start));
    // The handler has to announce the same song, since the service follows the handler's media
    // item.
    QCOMPARE(rig.handler.mediaItem()->id, expectedCurrent);
  }

  // A start whose songs are all missing leaves queue, current and player as they were.
  void allMissingKeepsThePreviousQueue() {
    Rig rig;
    QVERIFY(!awaitTask(rig.service.playSong(rig.song("r:a"), rig.songs({"r:a", "r:b"}))).failed);
    // Only calls made by the second, failing start should count.
    rig.player->calls.clear();
    QVERIFY(!awaitTask(rig.service.playLocalSongs(rig.locals({"x!", "y!"}), 0)).failed);
    QCOMPARE(rig.service.current()->id(), QStringLiteral("a"));
    QCOMPARE(idsOf(rig.service.queue()), (QStringList{"a", "b"}));
    QVERIFY(rig.player->calls.isEmpty());
  }

  void togglePlayNeedsACurrentSong() {
    Rig rig;
    // With no current song the request ends quietly and does not reach the player.
    QVERIFY(!awaitTask(rig.service.togglePlay()).failed);
    QVERIFY(rig.player->calls.isEmpty());
    QVERIFY(!awaitTask(rig.service.playSong(rig.song("r:a"), {})).failed);
    rig.player->calls.clear();
    QVERIFY(!awaitTask(rig.service.togglePlay()).failed);
    // playSong() has already started playback, so the toggle pauses.
    QCOMPARE(rig.player->calls, QStringList{"pause"});
  }

  // next, previous, seek and setVolume pass straight through, whatever the state.
  void passThrough() {
    Rig rig;
    QVERIFY(!awaitTask(rig.service.seek(1500ms)).failed);
    QVERIFY(!awaitTask(rig.service.setVolume(1.7)).failed);
    QVERIFY(!awaitTask(rig.service.next()).failed);  // nothing queued: the handler does nothing
    // The volume is limited to 1 before it reaches the player, so 1.7 arrives as 1. The seek goes
    // through even with nothing loaded.
    QCOMPARE(rig.player->calls, (QStringList{"seek(1500)", "volume(1)"}));
    QVERIFY(!awaitTask(rig.service.playSong(rig.song("r:a"), rig.songs({"r:a", "r:b"}))).failed);
    rig.player->calls.clear();
    QVERIFY(!awaitTask(rig.service.next()).failed);
    QVERIFY(!awaitTask(rig.service.previous()).failed);
    // A skip is a seek to position 0 of the neighbouring index followed by play: index 1 for next,
    // then back to index 0 for previous.
    QCOMPARE(rig.player->calls, (QStringList{"seek(0@1)", "play", "seek(0@0)", "play"}));
  }

  // The fields mirror the player, and every report but the position's tells the listeners.
  void mirrorsThePlayer() {
    Rig rig;
    QSignalSpy changes(&rig.service, &PlayerService::changed);
    rig.player->setPlayingNow(true);
    QVERIFY(rig.service.isPlaying());
    rig.player->setPositionNow(1200ms);
    rig.player->setPositionNow(1400ms);
    QCOMPARE(rig.service.position(), 1400ms);
    rig.player->setDurationNow(200000ms);
    QCOMPARE(rig.service.duration(), 200000ms);
    rig.player->setDurationNow(std::nullopt);
    QCOMPARE(rig.service.duration(), 0ms);
    QVERIFY(!awaitTask(rig.service.setVolume(0.3)).failed);
    QCOMPARE(rig.service.volume(), 0.3);
    QCOMPARE(changes.size(), 4);
  }

  // Every report moves position(); positionChanged comes once per whole second played on and
  // at once for a jump, shownPositionChanged the same only while the window is shown.
  void positionIsToldPerSecondAndWhileShown_data() {
    QTest::addColumn<QList<int>>("reports");  // ms; -1 hides the window, -2 shows it, -3 plays on 1.1 s
    QTest::addColumn<int>("told");
    QTest::addColumn<int>("shown");
    QTest::newRow("playing on within a second") << QList<int>{0, 200, 400, 600, 800} << 1 << 1;
    QTest::newRow("into the next seconds") << QList<int>{0, 200, 1000, 1200, 2000} << 3 << 3;
    QTest::newRow("a jump back within the second") << QList<int>{1000, 1600, 1200} << 2 << 2;
    QTest::newRow("a jump ahead by more than a second") << QList<int>{1000, 2100} << 2 << 2;
    QTest::newRow("hidden, then shown again") << QList<int>{0, -1, 1000, 2000, -2, 2200} << 3 << 2;
    QTest::newRow("shown again with nothing new") << QList<int>{0, -1, -2} << 1 << 2;
    // Reports come about once a second: a seek back to where the last one was is still a jump.
    QTest::newRow("back to the last report after playing on") << QList<int>{0, -3, 0} << 2 << 2;
  }
  void positionIsToldPerSecondAndWhileShown() {
    QFETCH(QList<int>, reports);
    QFETCH(int, told);
    QFETCH(int, shown);
    Rig rig;
    QSignalSpy toldSpy(&rig.service, &PlayerService::positionChanged);
    QSignalSpy shownSpy(&rig.service, &PlayerService::shownPositionChanged);
    QSignalSpy changes(&rig.service, &PlayerService::changed);
    for (int report : reports) {
      if (report == -1) {
        rig.service.setViewsShown(false);
      } else if (report == -2) {
        rig.service.setViewsShown(true);
      } else if (report == -3) {
        rig.player->setPlayingNow(true);
        QTest::qWait(1100);
      } else {
        rig.player->setPositionNow(std::chrono::milliseconds{report});
        QCOMPARE(rig.service.position(), std::chrono::milliseconds{report});
      }
    }
    QCOMPARE(toldSpy.size(), told);
    QCOMPARE(shownSpy.size(), shown);
    QCOMPARE(changes.size(), reports.contains(-3) ? 1 : 0);  // the playing flag
  }

  // `current` follows the handler's media item, but only to songs of its own queue.
  void currentFollowsTheMediaItem() {
    Rig rig;
    QVERIFY(!awaitTask(rig.service.playLocalSongs(rig.locals({"a", "b", "c"}), 0)).failed);
    QSignalSpy changes(&rig.service, &PlayerService::changed);
    // Stands for the player moving to the next song by itself, without a request from the service.
    rig.player->advanceTo(1);
    QCOMPARE(rig.service.current()->id(), QStringLiteral("b"));
    rig.player->advanceTo(2);
    rig.player->completeQueue();  // after the last song the first starts again
    // The restart happens in a later turn of the event loop, so the check is repeated until it
    // holds or times out.
    QTRY_COMPARE(rig.service.current()->id(), QStringLiteral("a"));
    QVERIFY(changes.size() >= 3);
  }

  void mediaItemOutsideTheQueueChangesNothing() {
    Rig rig;
    QVERIFY(!awaitTask(rig.service.playLocalSongs(rig.locals({"a", "b"}), 0)).failed);
    QSignalSpy changes(&rig.service, &PlayerService::changed);
    // The handler is loaded behind the service's back with songs the service never saw.
    QVERIFY(!awaitTask(rig.handler.load(rig.songs({"r:x", "r:y"}), 1)).failed);
    // Shows that the handler really moved to another song; without this the checks below could
    // pass because nothing happened.
    QCOMPARE(rig.handler.mediaItem()->id, QStringLiteral("y"));
    QCOMPARE(rig.service.current()->id(), QStringLiteral("a"));
    QCOMPARE(changes.size(), 0);
  }

  // current is set before the load finishes and stays when the load fails.
  void currentStaysWhenTheLoadFails() {
    Rig rig;
    rig.player->loadAnswer = FakeAudioPlayer::Answer::Fail;
    // A failed load does not fail the request. The handler keeps the message as its player error
    // until it is consumed.
    QVERIFY(!awaitTask(rig.service.playSong(rig.song("r:a"), {})).failed);
    QCOMPARE(rig.service.current()->id(), QStringLiteral("a"));
    QCOMPARE(rig.handler.playerError(), std::optional<QString>("load: engine failure"));
    // Called on the service but clears the error held by the handler, so the same message is not
    // shown twice.
    rig.service.consumePlayerError();
    QCOMPARE(rig.handler.playerError(), std::nullopt);
  }

  // A second request made while the first waits on the handler replaces queue and current.
  // A long list (its songs converted and their files looked for on a worker) plays as a short
  // one does; of two long lists asked for one after the other, the second is the one handed
  // over, and the first is never.
  void aLongListPlaysAsAShortOne() {
    Rig rig;
    QStringList words;
    int playable = 0;
    for (int i = 0; i < 700; ++i) {
      const bool missing = i % 7 == 3;
      words.append(QStringLiteral("s%1%2").arg(i).arg(missing ? "!" : ""));
      if (!missing && i < 600) ++playable;
    }
    const QList<LocalSong> list = rig.locals(words);
    QCoro::Task<> first = rig.service.playLocalSongs(list, 10);
    QVERIFY(!awaitTask(rig.service.playLocalSongs(list.mid(0, 600), 3)).failed);  // s3 is gone: s4
    QVERIFY(awaitTask(std::move(first)).finished);
    QCOMPARE(rig.service.current()->id(), QStringLiteral("s4"));
    QCOMPARE(rig.player->calls.filter(QStringLiteral("setSources")),
             QStringList{QStringLiteral("setSources(%1@3)").arg(playable)});
    QCOMPARE(rig.service.queue().size(), 600);
  }

  // A second request made while the first waits on the handler replaces queue and current.
  void laterRequestWins() {
    Rig rig;
    // The first load now waits until the player emits released().
    rig.player->loadAnswer = FakeAudioPlayer::Answer::Hang;
    auto first = rig.service.playSong(rig.song("r:a"), {});
    // Changed only after the first request has started, so that one hangs while the second goes
    // through.
    rig.player->loadAnswer = FakeAudioPlayer::Answer::Succeed;
    QVERIFY(!awaitTask(rig.service.playSong(rig.song("r:b"), {})).failed);
    QCOMPARE(rig.service.current()->id(), QStringLiteral("b"));
    // Lets the overtaken request run to its end. It resumes after the newer one has finished and
    // must not bring "a" back.
    emit rig.player->released();
    // The task is moved because the helper takes it over. Only its completion is checked, as an
    // overtaken request must not hang forever.
    QVERIFY(awaitTask(std::move(first)).finished);
    QCOMPARE(rig.service.current()->id(), QStringLiteral("b"));
  }

  void disposeReleasesThePlayer() {
    Rig rig;
    QVERIFY(!awaitTask(rig.service.dispose()).failed);
    // The flag can still be read because disposing does not delete the player; the handler owns it
    // until the Rig ends.
    QVERIFY(rig.player->disposed);
  }
};

QTEST_GUILESS_MAIN(PlayerServiceTest)
#include "player_service_test.moc"
