// The folder sync against a plain recursive listing of the same tree, in the same run:
//   a first sync of 10,000 new files, a first sync of 100,000 (linear growth expected), and a
//   second sync of the 10,000 with nothing new. During the 100,000-file sync a timer on the
//   UI thread ticks every 2 ms; the longest gap between two ticks is the longest step the UI
//   thread spent on anything else.

#include "bare_walk.h"
#include "services/download_service.h"
#include "services/preference_store.h"
#include "services/settings_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

namespace fs = std::filesystem;

bool touch(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly);
}

// Nested folders (artist/album/disc) of empty files with library extensions, plus cover
// pictures, text files and cache left-overs that the sync must skip.
int makeTree(const QString &root, int songs) {
  static const char *const extensions[] = {"mp3", "flac", "m4a", "ogg", "opus", "wav", "aac", "wma", "aiff", "m4b"};
  int made = 0;
  for (int artist = 0; made < songs; ++artist) {
    for (int album = 0; album < 10 && made < songs; ++album) {
      const QString folder = root + QStringLiteral("/Artist %1/Album %2/Disc 1").arg(artist).arg(album);
      if (!QDir().mkpath(folder)) return -1;
      touch(folder + QStringLiteral("/cover.jpg"));
      if (album == 0) {
        touch(folder + QStringLiteral("/notes.txt"));
        touch(folder + QStringLiteral("/libCachedImageData_%1.mp3").arg(artist));
      }
      for (int track = 0; track < 20 && made < songs; ++track, ++made) {
        if (!touch(folder + QStringLiteral("/%1 Track.%2").arg(track, 2, 10, QLatin1Char('0')).arg(QLatin1String(extensions[made % 10]))))
          return -1;
      }
    }
  }
  return made;
}

struct SyncRun {
  double seconds = 0;
  qsizetype added = 0;
  qint64 longestUiGapMs = 0;
};

SyncRun timedSync(DownloadService &service) {
  QElapsedTimer gapClock;
  gapClock.start();
  qint64 last = 0;
  qint64 longest = 0;
  QTimer ticker;
  ticker.setTimerType(Qt::PreciseTimer);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    const qint64 now = gapClock.elapsed();
    longest = std::max(longest, now - last);
    last = now;
  });
  ticker.start(2);

  QElapsedTimer timer;
  timer.start();
  const QList<LocalSong> added = QCoro::waitFor(service.scanFolder());
  SyncRun run;
  run.seconds = timer.nsecsElapsed() / 1e9;
  ticker.stop();
  longest = std::max(longest, gapClock.elapsed() - last);
  run.added = added.size();
  run.longestUiGapMs = longest;
  return run;
}

// A first sync of `root` into an empty library (a fresh store each round); the best time of
// `rounds`, with the longest UI step of all of them.
SyncRun firstSync(const QString &root, const QString &storeFolder, int rounds, std::unique_ptr<PreferenceStore> *keep) {
  SyncRun best;
  best.seconds = 1e9;
  for (int round = 0; round < rounds; ++round) {
    auto store = std::make_unique<PreferenceStore>(storeFolder + QStringLiteral("/prefs-%1-%2.sqlite").arg(qHash(root)).arg(round));
    PreferenceStore::setInstance(store.get());
    SettingsService settings(store.get());
    DownloadService service(settings);
    const SyncRun run = timedSync(service);
    std::fprintf(stderr, "  round %d: %.3f s\n", round, run.seconds);
    const qint64 longestGap = std::max(best.longestUiGapMs, run.longestUiGapMs);
    if (run.seconds < best.seconds) best = run;
    best.longestUiGapMs = longestGap;  // the longest UI step of any round
    store->flush();
    if (round == rounds - 1) *keep = std::move(store);
  }
  return best;
}

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  if (!dir.isValid()) return 1;
  const QString stores = dir.filePath(QStringLiteral("stores"));
  QDir().mkpath(stores);

  // 10,000 files.
  const QString small = dir.filePath(QStringLiteral("music10k"));
  if (makeTree(small, 10000) != 10000) return 1;
  qputenv("VIREL_MUSIC_DIR", small.toUtf8());
  const double walk10k = bestBareWalkSeconds(small);
  std::unique_ptr<PreferenceStore> store10k;
  const SyncRun first10k = firstSync(small, stores, 3, &store10k);
  std::printf("first sync of 10k: %.3f s, %lld added, longest UI step %lld ms\n", first10k.seconds,
              qlonglong(first10k.added), qlonglong(first10k.longestUiGapMs));

  // The same 10,000 again, nothing new (best of three).
  PreferenceStore::setInstance(store10k.get());
  SettingsService settings10k(store10k.get());
  DownloadService service10k(settings10k);
  SyncRun resync;
  resync.seconds = 1e9;
  for (int round = 0; round < 3; ++round) {
    const SyncRun run = timedSync(service10k);
    if (run.seconds < resync.seconds) resync = run;
  }
  std::printf("second sync of 10k: %.3f s, %lld added, longest UI step %lld ms\n", resync.seconds,
              qlonglong(resync.added), qlonglong(resync.longestUiGapMs));
  const double rewalk10k = bestBareWalkSeconds(small);

  // 100,000 files.
  const QString large = dir.filePath(QStringLiteral("music100k"));
  if (makeTree(large, 100000) != 100000) return 1;
  qputenv("VIREL_MUSIC_DIR", large.toUtf8());
  const double walk100k = bestBareWalkSeconds(large);
  std::unique_ptr<PreferenceStore> store100k;
  const SyncRun first100k = firstSync(large, stores, 3, &store100k);
  std::printf("first sync of 100k: %.3f s, %lld added, walk %.3f s, longest UI step %lld ms\n", first100k.seconds,
              qlonglong(first100k.added), walk100k, qlonglong(first100k.longestUiGapMs));
  PreferenceStore::setInstance(nullptr);

  if (first10k.added != 10000 || first100k.added != 100000 || resync.added != 0) {
    std::fprintf(stderr, "unexpected counts: %lld %lld %lld\n", qlonglong(first10k.added), qlonglong(first100k.added),
                 qlonglong(resync.added));
    return 1;
  }
  std::printf("RESULT folder_sync files=10000 sync_s=%.3f walk_s=%.3f ratio=%.2f\n", first10k.seconds, walk10k,
              first10k.seconds / walk10k);
  std::printf("RESULT folder_sync_100k files=100000 sync_s=%.3f ratio_vs_10k=%.2f max_ui_step_ms=%lld\n",
              first100k.seconds, first100k.seconds / first10k.seconds, qlonglong(first100k.longestUiGapMs));
  std::printf("RESULT folder_resync files=10000 sync_s=%.3f walk_s=%.3f ratio=%.2f\n", resync.seconds, rewalk10k,
              resync.seconds / rewalk10k);
  return 0;
}
