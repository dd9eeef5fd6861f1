// The store kill soak: at least 200 SIGKILLs of a process writing the preference store (many
// keys, values up to 1 MB); after each kill every key must hold one of its written values and
// every write the writer saw on disk must still be there; every 25 kills the real program is
// started over the store. Options: --trials N (default 200), --max-bytes N (default 1 MiB).

#include "support/store_soak.h"
#include "programs.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char **argv) {
  if (StoreSoak::isWriterCall(argc, argv)) return StoreSoak::writerMain(argc, argv);
  QCoreApplication app(argc, argv);
  StoreSoak::Options options;
  const QStringList args = app.arguments();
  for (int i = 1; i + 1 < args.size(); ++i) {
    if (args[i] == QLatin1String("--trials")) options.trials = args[i + 1].toInt();
    if (args[i] == QLatin1String("--max-bytes")) options.maxValueBytes = args[i + 1].toInt();
  }
  options.program = harnessProgram();  // it quits after the first frame
  QElapsedTimer clock;
  clock.start();
  const StoreSoak::Result result = StoreSoak::run(options);
  for (const QString &problem : result.problems) std::printf("problem: %s\n", qPrintable(problem));
  std::printf("soak took %.1f s\n", clock.elapsed() / 1000.0);
  std::printf("RESULT store_kill trials=%d torn=%d lost=%d failed_starts=%d\n", result.trials, result.torn, result.lost,
              result.failedStarts);
  return 0;
}
