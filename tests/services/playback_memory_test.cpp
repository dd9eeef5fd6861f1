#include "services/playback_memory.h"
#include "services/player_service.h"
#include "services/preference_store.h"
#include "services/song_audio_handler.h"
#include "support/await_task.h"
#include "support/fake_audio_player.h"
#include "support/store_file.h"
#include "support/test_support.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;
using TestSupport::awaitTask;

namespace {

// The memory over a handler with a fake player, on a real store in a temporary folder.
struct Rig {
  QTemporaryDir dir;
  PreferenceStore store;
  FakeAudioPlayer *fake = nullptr;
  std::unique_ptr<SongAudioHandler> handler;
  std::unique_ptr<PlayerService> service;
  std::unique_ptr<PlaybackMemory> memory;

  // Over the store file `file`, or a new one in the rig's folder.
  explicit Rig(const QString &file = QString())
      : store(file.isEmpty() ? dir.filePath(QStringLiteral("prefs.sqlite")) : file) {
    auto player = std::make_unique<FakeAudioPlayer>();
    fake = player.get();
    handler = std::make_unique<SongAudioHandler>(std::move(player));
    service = std::make_unique<PlayerService>(*handler);
    memory = std::make_unique<PlaybackMemory>(*service, &store);
  }
  // A song whose file exists (the handler leaves out missing files).
  Song song(const QString &id) {
    const QString path = dir.filePath(id + QStringLiteral(".mp3"));
    QFile file(path);
    if (!file.exists() && file.open(QIODevice::WriteOnly)) file.write("x");
    return Song(id, QStringLiteral("Title ") + id, QStringLiteral("Artist"), QString(), 0, std::nullopt, path, path);
  }
};

QStringList idsOf(const QList<Song> &songs) {
  QStringList ids;
  for (const Song &song : songs) ids.append(song.id());
  return ids;
}

}  // namespace

class PlaybackMemoryTest : public QObject {
  Q_OBJECT

 private slots:
  // What one run remembers at exit, the next run puts back, waiting at the place, not playing.
  void exitAndStartBringBackEverything() {
    Rig first;
    const QList<Song> songs{first.song("a"), first.song("b"), first.song("c"), first.song("d")};
    QVERIFY(!awaitTask(first.service->playSong(songs[1], songs)).failed);
    QVERIFY(!awaitTask(first.service->setShuffle(true)).failed);
    QVERIFY(!awaitTask(first.service->setRepeatMode(QStringLiteral("off"))).failed);
    QVERIFY(!awaitTask(first.service->setVolume(0.4)).failed);
    QVERIFY(!awaitTask(first.service->setVolumeLevelling(QStringLiteral("album"))).failed);
    first.fake->setPositionNow(12345ms);
    const QStringList played = idsOf(first.handler->songs());
    first.memory->saveNow();

    Rig second;
    second.memory = std::make_unique<PlaybackMemory>(*second.service, &first.store);
    QVERIFY(!awaitTask(second.memory->restore()).failed);
    QCOMPARE(idsOf(second.handler->songs()), played);
    QCOMPARE(second.service->current()->id(), QStringLiteral("b"));
    QVERIFY(second.service->shuffle());
    QCOMPARE(second.service->repeatMode(), QStringLiteral("off"));
    QCOMPARE(second.service->volume(), 0.4);
    QCOMPARE(second.service->volumeLevelling(), QStringLiteral("album"));
    QVERIFY(second.fake->calls.contains(QStringLiteral("levelling(%1)").arg(int(VolumeLevelling::Album))));
    QVERIFY(second.fake->calls.contains(QStringLiteral("setSources(4@0)")));
    QVERIFY(second.fake->calls.contains(QStringLiteral("seek(12345)")));
    QVERIFY(!second.fake->calls.contains(QStringLiteral("play")));
    // Shuffle off brings back the order the queue had before shuffling.
    QVERIFY(!awaitTask(second.service->setShuffle(false)).failed);
    QCOMPARE(idsOf(second.handler->songs()), (QStringList{"a", "b", "c", "d"}));
    QCOMPARE(second.service->current()->id(), QStringLiteral("b"));
  }

  // A queue longer than a part, saved while it plays: written in parts, the leftovers of a
  // write a killed program left unfinished removed, and read back whole.
  void longQueueIsStoredInPartsAndReadBack() {
    Rig first;
    QList<Song> songs;
    for (int i = 0; i < 1200; ++i) songs.append(first.song(QStringLiteral("s%1").arg(i)));
    first.store.setString(PlaybackMemory::partKey(1, 7), QStringLiteral("[]"));  // left unfinished
    QSignalSpy saved(first.memory.get(), &PlaybackMemory::queueSaved);
    QVERIFY(!awaitTask(first.service->playSong(songs[700], songs)).failed);
    QVERIFY(saved.wait(int(PlaybackMemory::kSaveInterval.count()) + 5000));
    QStringList parts;
    for (const QString &key : first.store.keys())
      if (key.startsWith(QLatin1String(PlaybackMemory::kQueueKey) + u'.')) parts.append(key);
    parts.sort();
    QCOMPARE(parts, (QStringList{PlaybackMemory::partKey(1, 0), PlaybackMemory::partKey(1, 1),
                                 PlaybackMemory::partKey(1, 2)}));

    Rig second;
    second.memory = std::make_unique<PlaybackMemory>(*second.service, &first.store);
    QVERIFY(!awaitTask(second.memory->restore()).failed);
    QCOMPARE(idsOf(second.handler->songs()), idsOf(songs));
    QCOMPARE(second.service->current()->id(), QStringLiteral("s700"));
  }

  // A stored queue that cannot be read: nothing is restored, and the stored text is kept in the
  // store's set-aside table before anything else is written over it.
  void unreadableQueueIsSetAsideNotLost() {
    Rig rig;
    const QString broken = QStringLiteral("{\"songs\": [{\"id\": \"a\"");
    rig.store.setString(QLatin1String(PlaybackMemory::kQueueKey), broken);
    QVERIFY(!awaitTask(rig.memory->restore()).failed);
    QVERIFY(!rig.service->hasCurrent());
    QVERIFY(rig.fake->calls.isEmpty());
    bool kept = false;
    for (const auto &entry : rig.store.setAsideEntries())
      kept = kept || (entry.key == QLatin1String(PlaybackMemory::kQueueKey) && entry.value == PreferenceStore::Value(broken));
    QVERIFY(kept);
  }

  // A damaged part of a stored queue (not JSON, not a list, far larger than any part the
  // program writes): nothing is restored, the header and every part are kept in the set-aside
  // table as stored, and the crash log names the part's key and what is wrong with it.
  void damagedQueuePartIsSetAsideAndNamed_data() {
    QTest::addColumn<QByteArray>("part");
    QTest::addColumn<QString>("reason");
    QTest::newRow("not JSON") << QByteArray("[{\"id\":\"a\",") << "invalid JSON";
    QTest::newRow("not a list") << QByteArray("{\"id\":\"a\"}") << "not a list of songs";
    QTest::newRow("36 MB") << QByteArray(36 << 20, '[') << "far more than";
  }

  void damagedQueuePartIsSetAsideAndNamed() {
    QFETCH(QByteArray, part);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("prefs.sqlite"));
    const QByteArray header("{\"generation\":4,\"parts\":2,\"unshuffled\":[]}");
    const QByteArray good("[{\"id\":\"b\",\"title\":\"B\",\"streamUrl\":\"http://127.0.0.1:1/b\"}]");
    QVERIFY(TestSupport::writeRawRows(file, {{QLatin1String(PlaybackMemory::kQueueKey), QStringLiteral("text"), header},
                                             {PlaybackMemory::partKey(4, 0), QStringLiteral("text"), good},
                                             {PlaybackMemory::partKey(4, 1), QStringLiteral("text"), part}}));
    const qint64 logged = TestSupport::crashLogSize();
    {
      Rig rig(file);
      QVERIFY(!awaitTask(rig.memory->restore()).failed);
      QVERIFY(!rig.service->hasCurrent());
      // A new queue written over it costs nothing that was kept.
      const Song song = rig.song("c");
      QVERIFY(!awaitTask(rig.service->playSong(song, {song})).failed);
      rig.memory->saveNow();
      rig.store.flush();
    }
    const QByteArray log = TestSupport::crashLogSince(logged);
    QVERIFY2(log.contains(PlaybackMemory::partKey(4, 1).toUtf8()) && log.contains(reason.toUtf8()), log.constData());
    QMap<QString, QByteArray> kept;
    for (const TestSupport::RawSetAside &aside : TestSupport::rawSetAside(file)) kept.insert(aside.key, aside.bytes);
    QCOMPARE(kept.value(QLatin1String(PlaybackMemory::kQueueKey)), header);
    QCOMPARE(kept.value(PlaybackMemory::partKey(4, 0)), good);
    QVERIFY(kept.value(PlaybackMemory::partKey(4, 1)) == part);
  }

  // The remembered song is found by its place, else by its id, else the queue starts at 0.
  void placeFindsTheSong_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("found");
    QTest::newRow("at its place") << 2 << "c" << 2;
    QTest::newRow("queue changed under it") << 0 << "c" << 2;
    QTest::newRow("a second copy of the song") << 3 << "a" << 3;
    QTest::newRow("gone") << 1 << "x" << 0;
    QTest::newRow("beyond the queue") << 9 << "b" << 1;
  }
  void placeFindsTheSong() {
    QFETCH(int, index);
    QFETCH(QString, id);
    QFETCH(int, found);
    Rig rig;
    const QList<Song> songs{rig.song("a"), rig.song("b"), rig.song("c"), rig.song("a")};
    const PlaybackMemory::Place place =
        PlaybackMemory::parsePlace(PlaybackMemory::placeText({index, id, 500}));
    QCOMPARE(PlaybackMemory::placeIndex(songs, place), found);
  }
};

QTEST_GUILESS_MAIN(PlaybackMemoryTest)
#include "playback_memory_test.moc"
