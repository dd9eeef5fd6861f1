// Remembering a queue of 10,000 songs: what a stored queue adds to the window's first frame
// (the program started with and without it, in the same run), and the longest time the
// user-interface thread is blocked by a periodic save of it (timed step by step in the save,
// and the longest gap a 1-ms probe timer saw meanwhile, beside the gap it sees with nothing to
// do), against the store's own write of
// one part of it (the floor: the queue is written a part per turn of the event loop).
#include "first_frame.h"
#include "platform/mpv_audio_player.h"
#include "services/playback_memory.h"
#include "services/player_service.h"
#include "services/preference_store.h"
#include "services/song_audio_handler.h"
#include "services/task_wait.h"
#include "stall_probe.h"
#include "programs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <cmath>
#include <cstdio>

namespace {

constexpr int kSongs = 10000;
constexpr int kRuns = 5;

// A second of a quiet tone as a 16-bit mono WAV file.
bool writeTone(const QString &path) {
  constexpr int kRate = 8000;
  QByteArray samples;
  for (int i = 0; i < kRate; ++i) {
    const qint16 value = qint16(1000 * std::sin(2 * M_PI * 440 * i / kRate));
    samples.append(reinterpret_cast<const char *>(&value), 2);
  }
  auto u32 = [](quint32 v) { v = qToLittleEndian(v); return QByteArray(reinterpret_cast<const char *>(&v), 4); };
  auto u16 = [](quint16 v) { v = qToLittleEndian(v); return QByteArray(reinterpret_cast<const char *>(&v), 2); };
  const QByteArray wav = "RIFF" + u32(36 + samples.size()) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(kRate) +
                         u32(kRate * 2) + u16(2) + u16(16) + "data" + u32(samples.size()) + samples;
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(wav) == wav.size();
}

QList<Song> queueOf(const QString &file) {
  QList<Song> songs;
  songs.reserve(kSongs);
  for (int i = 0; i < kSongs; ++i)
    songs.append(Song(QStringLiteral("local_%1").arg(i), QStringLiteral("Song number %1").arg(i),
                      QStringLiteral("Artist %1").arg(i % 97), QStringLiteral("Album %1").arg(i % 13), 0,
                      std::nullopt, file, file));
  return songs;
}

// Runs the event loop for `ms`.
void spin(int ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir work;
  const QString music = work.filePath(QStringLiteral("music"));
  QDir().mkpath(music);
  const QString tone = QDir(music).filePath(QStringLiteral("tone.wav"));
  if (!writeTone(tone)) return 1;
  const QList<Song> songs = queueOf(tone);
  const PlaybackMemory::QueueTexts texts = PlaybackMemory::queueTexts(songs, {}, 1);

  // --- first frame with and without a stored queue ---
  auto dataDir = [&](const QString &name, bool withQueue) {
    const QString data = work.filePath(name);
    QDir().mkpath(data);
    PreferenceStore store(QDir(data).filePath(QStringLiteral("preferences.sqlite")));
    store.setBool(QStringLiteral("library_migrated_v2"), true);
    store.setString(QStringLiteral("music_directory"), music);
    if (withQueue) {
      PlaybackMemory::writeQueue(store, texts, 1);
      store.setString(QLatin1String(PlaybackMemory::kPlaceKey),
                      PlaybackMemory::placeText({kSongs / 2, songs[kSongs / 2].id(), 1000}));
    }
    store.flush();
    return data;
  };
  const QString withQueue = dataDir(QStringLiteral("with"), true);
  const QString without = dataDir(QStringLiteral("without"), false);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("VIREL_MUSIC_DIR"), music);
  env.insert(QStringLiteral("VIREL_AUDIO_OUTPUT"), QStringLiteral("null"));
  env.insert(QStringLiteral("VIREL_EXIT_AFTER_FIRST_FRAME"), QStringLiteral("1"));
  const QString player = harnessProgram();  // it quits after the first frame
  std::vector<double> withTimes, withoutTimes;
  for (int run = 0; run < kRuns; ++run) {
    env.insert(QStringLiteral("VIREL_DATA_DIR"), withQueue);
    const Sample a = timeStart(player, {}, env);
    env.insert(QStringLiteral("VIREL_DATA_DIR"), without);
    const Sample b = timeStart(player, {}, env);
    std::printf("run %d: first frame with the queue %.3f s, without %.3f s\n", run, a.seconds, b.seconds);
    withTimes.push_back(a.seconds);
    withoutTimes.push_back(b.seconds);
  }
  const double restoreMs = (median(withTimes) - median(withoutTimes)) * 1000.0;

  // --- the periodic save, in this process over the real engine and store ---
  PreferenceStore store(work.filePath(QStringLiteral("save.sqlite")));
  SongAudioHandler handler(std::make_unique<MpvAudioPlayer>());
  PlayerService service(handler);
  PlaybackMemory memory(service, &store);
  waitForTask(service.restore(songs, 0, std::chrono::milliseconds(0), {}));
  spin(5000);  // the engine has taken the whole queue
  StallProbe probe;
  probe.start();
  // What the probe sees with nothing to do (the machine's own scheduling): the floor.
  spin(3500);
  const double idleBlockMs = probe.maxGapMs();
  double saveBlockMs = 0, probeBlockMs = 0;
  for (int run = 0; run < kRuns; ++run) {
    // The queue is told changed (as an edit tells it, without the engine's work of the edit);
    // its save comes with the next turn of the save clock. Measured from the news on.
    probe.reset();
    emit service.queueChanged();
    memory.resetSaveSteps();
    bool saved = false;
    QObject::connect(&memory, &PlaybackMemory::queueSaved, &app, [&] { saved = true; }, Qt::SingleShotConnection);
    QElapsedTimer clock;
    clock.start();
    while (!saved && clock.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    spin(100);
    std::printf("save %d: longest step %.2f ms; longest gap the probe saw %.2f ms\n", run,
                memory.longestSaveStepMs(), probe.maxGapMs());
    saveBlockMs = std::max(saveBlockMs, memory.longestSaveStepMs());
    probeBlockMs = std::max(probeBlockMs, probe.maxGapMs());
  }
  // The floor: the store's own write of one part of it on this thread.
  QElapsedTimer floorClock;
  floorClock.start();
  store.setString(QStringLiteral("floor"), texts.parts.first());
  const double floorMs = floorClock.nsecsElapsed() / 1e6;
  probe.stop();
  waitForTask(service.dispose());

  std::printf("RESULT resume songs=%d restore_first_frame_ms=%.1f save_ui_block_ms=%.2f probe_gap_ms=%.2f "
              "idle_gap_ms=%.2f part_write_floor_ms=%.2f\n",
              kSongs, restoreMs, saveBlockMs, probeBlockMs, idleBlockMs, floorMs);
  return 0;
}
