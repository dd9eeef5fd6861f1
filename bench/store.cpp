// Reading a 10,000-entry local library (getLocalSongs: decode, filter, one existence test per
// entry, convert) against 10,000 plain existence tests of the same files, in the same run.

#include "models/json_form.h"
#include "models/local_song.h"
#include "services/preference_store.h"
#include "services/settings_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kEntries = 10000;
// Odd, so the median is one measured round: the fourth smallest of 7.
constexpr int kRounds = 7;

// Needs at least one value, since an empty list has no middle element to read. main passes one
// value per round.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  if (!dir.isValid()) return 1;
  const QString songs = dir.filePath(QStringLiteral("songs"));
  QStringList paths;
  boost::json::array library;
  for (int i = 0; i < kEntries; ++i) {
    // A hundred tracks share a folder: entry 250 goes into "Artist 2", which was made at entry
    // 200, the first with that quotient.
    const QString folder = songs + QStringLiteral("/Artist %1").arg(i / 100);
    if (i % 100 == 0) QDir().mkpath(folder);
    // Padded to five digits, so entry 42 becomes "Track 00042.mp3". The same path goes into the
    // list for the plain tests and into the stored entry, so both measurements look at the same
    // files.
    const QString path = folder + QStringLiteral("/Track %1.mp3").arg(i, 5, 10, QLatin1Char('0'));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return 1;
    paths.append(path);
    library.emplace_back(LocalSong(QStringLiteral("local_%1").arg(i), QStringLiteral("Track %1").arg(i),
                                   QStringLiteral("Artist %1").arg(i / 100), QStringLiteral("Album"), path)
                             .toJson());
  }

  PreferenceStore store(dir.filePath(QStringLiteral("preferences.sqlite")));
  store.setString(QStringLiteral("local_songs_default"), JsonForm::serialize(library));
  store.flush();
  SettingsService settings(&store);

  // Warm both paths once (file-system caches, thread pool).
  qsizetype listed = QCoro::waitFor(settings.getLocalSongs()).size();
  for (const QString &path : std::as_const(paths)) (void)QFileInfo::exists(path);

  std::vector<double> getTimes, statTimes;
  // Both measurements are taken in every round, so a slow spell of the machine tends to touch both
  // medians.
  for (int round = 0; round < kRounds; ++round) {
    QElapsedTimer timer;
    timer.start();
    // waitFor runs an event loop until the coroutine has finished, so the time covers the whole
    // call and not only its first step.
    listed = QCoro::waitFor(settings.getLocalSongs()).size();
    getTimes.push_back(timer.nsecsElapsed() / 1e9);

    timer.restart();
    int found = 0;
    // Counting the hits also checks the work: a missing file ends the benchmark with 1 and no
    // RESULT line.
    for (const QString &path : std::as_const(paths)) found += QFileInfo::exists(path) ? 1 : 0;
    statTimes.push_back(timer.nsecsElapsed() / 1e9);
    if (found != kEntries) return 1;
  }
  // Each round overwrites the count, so this checks the last listing. A shorter list would mean
  // that less work was timed than reported.
  if (listed != kEntries) {
    std::fprintf(stderr, "getLocalSongs listed %lld of %d entries\n", qlonglong(listed), kEntries);
    return 1;
  }

  const double getSeconds = median(getTimes);
  const double statSeconds = median(statTimes);
  std::printf("getLocalSongs median of %d rounds: %.4f s; existence tests: %.4f s\n", kRounds, getSeconds,
              statSeconds);
  // A ratio of 2.00 means that the listing took twice as long as the bare existence tests.
  std::printf("RESULT store entries=%d get_local_songs_s=%.4f stat_s=%.4f ratio=%.2f\n", kEntries, getSeconds,
              statSeconds, getSeconds / statSeconds);
  return 0;
}
