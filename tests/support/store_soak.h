#pragma once

// The store kill soak: a writer process writes many keys (values up to a given size) through
// the preference store and is killed with SIGKILL at random moments; after every kill the
// store must open cleanly, hold for every key one of the values written for it (none torn),
// and keep every write the writer had seen on disk (none lost). Every few kills the real
// program is started over the killed store and must show its window.
// Used by the benchmark (scripts/bench store_kill) and, shorter, by a test.

#include <QString>
#include <QStringList>

namespace StoreSoak {

struct Options {
  int trials = 200;
  int keys = 80;
  int maxValueBytes = 1 << 20;
  int programEvery = 25;  // start the program after every n-th kill (0: never)
  QString program;        // the harness program (it quits after the first frame); empty: never started
};

struct Result {
  int trials = 0;
  int torn = 0;
  int lost = 0;
  int failedStarts = 0;
  QStringList problems;  // the first few, for the report
};

// True when this process was started as the writer; then call writerMain.
bool isWriterCall(int argc, char **argv);
int writerMain(int argc, char **argv);

// Runs the soak with this executable (which must answer isWriterCall) as the writer.
Result run(const Options &options);

}  // namespace StoreSoak
