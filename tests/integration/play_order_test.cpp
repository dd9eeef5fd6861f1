// The order songs play in, over the real engine (null output) and real encoded files: every
// repeat mode with shuffle off and on, next and previous at both ends of the queue, a song
// removed while shuffled, and queue edits (also through the player's up-next list) that must
// never interrupt the song in play.
#include "platform/mpv_audio_player.h"
#include "screens/player_screen.h"
#include "services/player_service.h"
#include "services/preference_store.h"
#include "services/song_audio_handler.h"
#include "support/audio_fixtures.h"
#include "support/await_task.h"

#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;
using TestSupport::awaitTask;

namespace {

// `count` songs "s0", "s1", ... of `seconds` each.
QList<Song> makeSongs(int count, double seconds) {
  QList<Song> songs;
  for (int i = 0; i < count; ++i) {
    const QString name = QStringLiteral("order-%1-%2").arg(seconds).arg(i);
    const QString path = AudioFixtures::tone(QStringLiteral("ogg"), seconds, name);
    if (path.isEmpty()) return {};
    songs.append(Song(QStringLiteral("s%1").arg(i), QStringLiteral("Song %1").arg(i), QStringLiteral("Artist"),
                      QString(), 0, std::nullopt, path, path));
  }
  return songs;
}

QStringList idsOf(const QList<Song> &songs) {
  QStringList ids;
  for (const Song &song : songs) ids.append(song.id());
  return ids;
}

bool isPermutationOf(QStringList ids, QStringList of) {
  ids.sort();
  of.sort();
  return ids == of;
}

// The handler over the real engine and the service over it; records every song that became
// current (consecutive repeats of one song once) and every time the song started over.
struct Rig {
  SongAudioHandler handler{std::make_unique<MpvAudioPlayer>()};
  PlayerService service{handler};
  QStringList currents;
  int restarts = 0;
  int starts = 0;  // times playing began
  std::chrono::milliseconds lastPosition{0};

  Rig() {
    QObject::connect(&handler, &SongAudioHandler::mediaItemChanged, &handler, [this] {
      const QString id = handler.mediaItem()->id;
      if (currents.isEmpty() || currents.last() != id) currents.append(id);
    });
    QObject::connect(&handler.player(), &AudioPlayer::positionChanged, &handler, [this](std::chrono::milliseconds p) {
      if (p < lastPosition) ++restarts;
      lastPosition = p;
    });
    QObject::connect(&handler.player(), &AudioPlayer::playingChanged, &handler, [this](bool playing) {
      if (playing) ++starts;
    });
  }
  ~Rig() { awaitTask(service.dispose(), 10s); }

  QString currentId() const { return service.hasCurrent() ? service.current()->id() : QString(); }
  bool set(const QString &repeat, bool shuffle) {
    return !awaitTask(service.setRepeatMode(repeat), 10s).failed && !awaitTask(service.setShuffle(shuffle), 10s).failed;
  }
  bool play(const QList<Song> &songs, int start) {
    if (awaitTask(service.playSong(songs[start], songs), 30s).failed) return false;
    return QTest::qWaitFor([&] { return service.isPlaying(); }, 10000);
  }
};

}  // namespace

class PlayOrderTest : public QObject {
  Q_OBJECT

  QTemporaryDir m_dir;
  std::unique_ptr<PreferenceStore> m_store;

 private slots:
  void initTestCase() {
    qputenv("VIREL_AUDIO_OUTPUT", "null");
    m_store = std::make_unique<PreferenceStore>(m_dir.filePath(QStringLiteral("prefs.sqlite")));
    PreferenceStore::setInstance(m_store.get());
  }
  void cleanupTestCase() {
    PreferenceStore::setInstance(nullptr);
    m_store.reset();
  }

  // Songs that end by themselves, from the second one of four.
  void playsThroughInModeOrder_data() {
    QTest::addColumn<QString>("repeat");
    QTest::addColumn<bool>("shuffle");
    QTest::newRow("repeat all, in order") << "all" << false;
    QTest::newRow("repeat all, shuffled") << "all" << true;
    QTest::newRow("repeat one, in order") << "one" << false;
    QTest::newRow("repeat one, shuffled") << "one" << true;
    QTest::newRow("repeat off, in order") << "off" << false;
    QTest::newRow("repeat off, shuffled") << "off" << true;
  }
  void playsThroughInModeOrder() {
    QFETCH(QString, repeat);
    QFETCH(bool, shuffle);
    const QList<Song> songs = makeSongs(4, 1.2);
    QVERIFY2(!songs.isEmpty(), "the encoder could not make the fixtures");
    const QStringList all = idsOf(songs);
    Rig rig;
    QVERIFY(rig.set(repeat, shuffle));
    QVERIFY(rig.play(songs, 1));
    QCOMPARE(rig.currentId(), QStringLiteral("s1"));

    if (repeat == u"one") {
      // The song starts over again and again; the queue never moves on.
      QTRY_VERIFY_WITH_TIMEOUT(rig.restarts >= 2, 30000);
      QCOMPARE(rig.currents, QStringList{QStringLiteral("s1")});
      QVERIFY(rig.service.isPlaying());
      return;
    }
    const QStringList firstRound = shuffle ? rig.currents.mid(0, 1) + idsOf(rig.handler.songs()).mid(1)
                                           : QStringList{"s1", "s2", "s3", "s0"};
    if (repeat == u"all") {
      // Two rounds: every song once per round; shuffled, the second round has an order of its
      // own and does not start with the song that just ended.
      QTRY_VERIFY_WITH_TIMEOUT(rig.currents.size() >= 8, 60000);
      const QStringList first = rig.currents.mid(0, 4);
      const QStringList second = rig.currents.mid(4, 4);
      if (shuffle) {
        QVERIFY2(isPermutationOf(first, all), qPrintable(first.join(',')));
        QVERIFY2(isPermutationOf(second, all), qPrintable(second.join(',')));
        QCOMPARE(first, firstRound);
      } else {
        QCOMPARE(first, firstRound);
        QCOMPARE(second, firstRound);
      }
      return;
    }
    // Repeat off: every song once (shuffled: in the shuffled order), then not playing, at the
    // start of the last song.
    const QStringList expected = shuffle ? firstRound : QStringList{"s1", "s2", "s3"};
    QTRY_VERIFY_WITH_TIMEOUT(!rig.service.isPlaying() && rig.currents.size() >= expected.size(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(rig.service.positionMs() < 100, 5000);
    QTest::qWait(1500);  // longer than a song: nothing starts again
    QCOMPARE(rig.currents, expected);
    QCOMPARE(rig.currentId(), expected.last());
    QVERIFY(!rig.service.isPlaying());
    QVERIFY(rig.service.positionMs() < 100);
    // Play goes on from there: the last song plays once more, and stops again.
    const int starts = rig.starts;
    QVERIFY(!awaitTask(rig.service.togglePlay(), 10s).failed);
    QTRY_COMPARE_WITH_TIMEOUT(rig.starts, starts + 1, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!rig.service.isPlaying(), 10000);
    QCOMPARE(rig.currentId(), expected.last());
  }

  // Next at the last song and previous at the first (within its first seconds).
  void nextAndPreviousAtTheEnds_data() {
    QTest::addColumn<QString>("repeat");
    QTest::addColumn<bool>("shuffle");
    QTest::addColumn<bool>("next");       // next at the last song, else previous at the first
    QTest::addColumn<QString>("lands");   // "first" / "last" of the play order, "same", "new round"
    QTest::addColumn<bool>("playing");
    QTest::newRow("all: next wraps") << "all" << false << true << "first" << true;
    QTest::newRow("all: previous wraps") << "all" << false << false << "last" << true;
    QTest::newRow("one: next moves on") << "one" << false << true << "first" << true;
    QTest::newRow("one: previous moves back") << "one" << false << false << "last" << true;
    QTest::newRow("off: next stops") << "off" << false << true << "same" << false;
    QTest::newRow("off: previous restarts") << "off" << false << false << "same" << true;
    QTest::newRow("all shuffled: next starts a round") << "all" << true << true << "new round" << true;
    QTest::newRow("all shuffled: previous wraps") << "all" << true << false << "last" << true;
    QTest::newRow("off shuffled: next stops") << "off" << true << true << "same" << false;
  }
  void nextAndPreviousAtTheEnds() {
    QFETCH(QString, repeat);
    QFETCH(bool, shuffle);
    QFETCH(bool, next);
    QFETCH(QString, lands);
    QFETCH(bool, playing);
    const QList<Song> songs = makeSongs(4, 6.0);
    QVERIFY2(!songs.isEmpty(), "the encoder could not make the fixtures");
    Rig rig;
    QVERIFY(rig.set(repeat, shuffle));
    QVERIFY(rig.play(songs, 0));
    if (next) {
      QVERIFY(!awaitTask(rig.handler.skipTo(int(songs.size()) - 1), 10s).failed);
      QTRY_COMPARE_WITH_TIMEOUT(rig.currentId(), rig.handler.songs().last().id(), 10000);
    }
    // Far enough into the song that a jump back to its start shows in the reports, and within
    // the previous button's first seconds.
    QTRY_VERIFY_WITH_TIMEOUT(rig.lastPosition > 1000ms, 10000);
    rig.restarts = 0;
    const QStringList order = idsOf(rig.handler.songs());
    const QString before = rig.currentId();

    QVERIFY(!awaitTask(next ? rig.service.next() : rig.service.previous(), 10s).failed);
    if (lands == u"same") {
      QTRY_COMPARE_WITH_TIMEOUT(rig.restarts, 1, 10000);  // back to its start
      QCOMPARE(rig.currentId(), before);
    } else if (lands == u"new round") {
      QTRY_VERIFY_WITH_TIMEOUT(rig.currentId() != before, 10000);
      QCOMPARE(rig.handler.index(), 0);
      QVERIFY(isPermutationOf(idsOf(rig.handler.songs()), order));
    } else {
      QTRY_COMPARE_WITH_TIMEOUT(rig.currentId(), lands == u"first" ? order.first() : order.last(), 10000);
      QCOMPARE(idsOf(rig.handler.songs()), order);
    }
    QTRY_COMPARE_WITH_TIMEOUT(rig.service.isPlaying(), playing, 10000);
    if (playing) QTRY_VERIFY_WITH_TIMEOUT(rig.service.positionMs() > 100, 10000);
  }

  // Removed while shuffled: the song never plays, the others play once each, and shuffle off
  // brings back the original order without it, the song in play still current.
  void songRemovedWhileShuffled() {
    const QList<Song> songs = makeSongs(5, 0.6);
    QVERIFY2(!songs.isEmpty(), "the encoder could not make the fixtures");
    Rig rig;
    QVERIFY(rig.set(QStringLiteral("off"), false));
    QVERIFY(rig.play(songs, 0));
    QVERIFY(!awaitTask(rig.service.setShuffle(true), 10s).failed);
    QCOMPARE(rig.currentId(), QStringLiteral("s0"));
    QCOMPARE(rig.handler.index(), 0);
    const QString removed = rig.handler.songs().at(2).id();
    QVERIFY(!awaitTask(rig.service.removeQueued(2), 10s).failed);
    const QStringList order = idsOf(rig.handler.songs());
    QCOMPARE(order.size(), 4);
    QVERIFY(!order.contains(removed));

    QTRY_VERIFY_WITH_TIMEOUT(!rig.service.isPlaying() && rig.currents.size() >= 4, 20000);
    QCOMPARE(rig.currents, order);

    QVERIFY(!awaitTask(rig.service.setShuffle(false), 10s).failed);
    QStringList original = idsOf(songs);
    original.removeOne(removed);
    QCOMPARE(idsOf(rig.handler.songs()), original);
    QCOMPARE(rig.currentId(), order.last());
    QCOMPARE(rig.handler.songs().at(rig.handler.index()).id(), order.last());
  }

  // Every queue edit, from the service and from the up-next list, leaves the song in play
  // playing on from where it was.
  void queueEditsNeverInterruptTheSong() {
    const QList<Song> songs = makeSongs(4, 8.0);
    QVERIFY2(!songs.isEmpty(), "the encoder could not make the fixtures");
    Rig rig;
    PlayerScreenController controller;
    controller.setPlayer(&rig.service);
    QueueRowsModel &rows = *controller.queue();
    QVERIFY(rig.play(songs.mid(0, 3), 1));
    QCOMPARE(rows.count(), 3);
    QCOMPARE(rows.currentRow(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(rig.service.positionMs() > 500, 10000);

    auto title = [&](int row) { return rows.data(rows.index(row), QueueRowsModel::TitleRole).toString(); };
    auto check = [&](const QStringList &expected) {
      const qint64 before = rig.service.positionMs();
      QTest::qWait(400);
      QCOMPARE(idsOf(rig.handler.songs()), expected);
      QCOMPARE(rig.currentId(), QStringLiteral("s1"));
      QCOMPARE(rows.currentRow(), int(expected.indexOf(QStringLiteral("s1"))));
      QVERIFY(rig.service.isPlaying());
      QVERIFY2(rig.service.positionMs() >= before, qPrintable(QString::number(rig.service.positionMs())));
      QCOMPARE(rig.restarts, 0);
      for (int row = 0; row < expected.size(); ++row) QCOMPARE(title(row), QStringLiteral("Song ") + expected[row].mid(1));
    };

    QVERIFY(!awaitTask(rig.service.playNext({songs[3]}), 10s).failed);
    check({"s0", "s1", "s3", "s2"});
    if (QTest::currentTestFailed()) return;
    QVERIFY(!awaitTask(rig.service.addToQueue({songs[0]}), 10s).failed);
    check({"s0", "s1", "s3", "s2", "s0"});
    if (QTest::currentTestFailed()) return;
    controller.moveQueued(4, 0);  // drag the last row to the top
    QTRY_COMPARE_WITH_TIMEOUT(rig.handler.songs().first().id(), QStringLiteral("s0"), 5000);
    check({"s0", "s0", "s1", "s3", "s2"});
    if (QTest::currentTestFailed()) return;
    controller.removeQueued(2);  // the song in play: not removed
    controller.removeQueued(0);
    QTRY_COMPARE_WITH_TIMEOUT(rows.count(), 4, 5000);
    check({"s0", "s1", "s3", "s2"});
    if (QTest::currentTestFailed()) return;
    controller.moveQueued(1, 3);  // the song in play moves, and plays on
    QTRY_COMPARE_WITH_TIMEOUT(rows.currentRow(), 3, 5000);
    check({"s0", "s3", "s2", "s1"});
    if (QTest::currentTestFailed()) return;

    // Volume levelling is taken by the engine while the song plays on.
    for (const QString mode : {"track", "album", "off"}) {
      QVERIFY(!awaitTask(rig.service.setVolumeLevelling(mode), 10s).failed);
      QCOMPARE(rig.service.volumeLevelling(), mode);
    }
    QCOMPARE(rig.restarts, 0);

    // Tapping a row plays it.
    controller.playQueued(1);
    QTRY_COMPARE_WITH_TIMEOUT(rig.currentId(), QStringLiteral("s3"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(rows.currentRow(), 1, 5000);
    QVERIFY(rows.data(rows.index(1), QueueRowsModel::CurrentRole).toBool());
    QVERIFY(!rows.data(rows.index(3), QueueRowsModel::CurrentRole).toBool());
  }
};

QTEST_GUILESS_MAIN(PlayOrderTest)
#include "play_order_test.moc"
