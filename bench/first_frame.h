#pragma once

// What the start-up benchmarks share: the time from starting a program until it prints
// FIRST_FRAME (or another marker line, see tools/harness/bench_hooks.h), with its peak memory,
// and the median of runs.

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace {

struct Sample {
  double seconds = -1;
  double rssMb = -1;
};

inline Sample timeStart(const QString &program, const QStringList &args, const QProcessEnvironment &env,
                        const QByteArray &marker = "FIRST_FRAME", qint64 limitMs = 60000) {
  QProcess process;
  process.setProcessEnvironment(env);
  process.setProcessChannelMode(QProcess::SeparateChannels);
  QElapsedTimer clock;
  clock.start();
  process.start(program, args);
  Sample sample;
  while (process.state() != QProcess::NotRunning || process.bytesAvailable() > 0) {
    process.waitForReadyRead(50);
    while (process.canReadLine()) {
      const QByteArray line = process.readLine();
      if (line.startsWith(marker)) {
        sample.seconds = clock.elapsed() / 1000.0;
        sample.rssMb = line.split('=').value(1).trimmed().toDouble() / 1024.0;
      }
    }
    if (sample.seconds >= 0) break;
    if (clock.elapsed() > limitMs) break;
  }
  process.waitForFinished(10000);
  if (process.state() != QProcess::NotRunning) process.kill();
  return sample;
}

inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? -1 : values[values.size() / 2];
}

}  // namespace
