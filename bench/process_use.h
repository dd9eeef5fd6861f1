#pragma once

// What a running child process uses, read from /proc: CPU seconds, resident memory and
// voluntary context switches (all its threads), and a child run that is measured between its
// "MEASURE_START" and "MEASURE_END" lines (see tools/harness/bench_hooks.h).

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <unistd.h>

#include <algorithm>

namespace {

// User and system CPU seconds of process `pid` so far, all its threads.
inline double cpuSecondsOf(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return -1;
  const QByteArray text = stat.readAll();
  // The fields after the command name in parentheses; utime and stime are the 14th and 15th.
  const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
  if (fields.size() < 13) return -1;
  return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

// A "Name:  value kB" line of /proc/<pid>/status (or of one of its threads).
inline long statusField(const QString &statusPath, const QByteArray &name) {
  QFile status(statusPath);
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray &line : status.readAll().split('\n'))
    if (line.startsWith(name + ':')) return line.mid(name.size() + 1).trimmed().split(' ').value(0).toLong();
  return -1;
}

inline long residentKbOf(qint64 pid) { return statusField(QStringLiteral("/proc/%1/status").arg(pid), "VmRSS"); }

// Voluntary context switches of each thread of `pid` so far (thread id -> count): how often
// it went to sleep and was woken.
inline QHash<QString, long> voluntarySwitchesOf(qint64 pid) {
  QHash<QString, long> counts;
  const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
  for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
    counts.insert(task, std::max(0L, statusField(tasks.filePath(task + QStringLiteral("/status")), "voluntary_ctxt_switches")));
  return counts;
}

// Nanoseconds each thread of `pid` has run so far (thread id -> time), from the scheduler's
// own account: the process's CPU seconds in /proc/<pid>/stat come in hundredths, a tenth of
// what one song's playing costs in 30 s. Empty when the kernel does not keep that account.
inline QHash<QString, long> runNanosOf(qint64 pid) {
  QHash<QString, long> times;
  const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
  for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile schedstat(tasks.filePath(task + QStringLiteral("/schedstat")));
    if (!schedstat.open(QIODevice::ReadOnly)) return {};
    times.insert(task, schedstat.readAll().split(' ').value(0).toLong());
  }
  return times;
}

// What the threads counted between two readings: those alive at the second, counted from the
// first, or from their start for a thread begun meanwhile (one whose count went down is a new
// thread under a reused id); a thread that ended meanwhile is not counted.
inline long countedBetween(const QHash<QString, long> &before, const QHash<QString, long> &after) {
  long total = 0;
  for (auto it = after.cbegin(); it != after.cend(); ++it) {
    const long earlier = before.value(it.key(), 0);
    total += it.value() >= earlier ? it.value() - earlier : it.value();
  }
  return total;
}

struct Measured {
  bool ok = false;
  double cpuSeconds = 0;
  long wakeups = 0;
  double seconds = 0;
  int frames = -1;  // from "MEASURE_END frames=<n>", when the child counts them
};

// Runs `program` until it prints "MEASURE_END" (or `limitMs` passes) and measures what it used
// from its "MEASURE_START" on.
inline Measured measureRun(const QString &program, const QStringList &args, const QProcessEnvironment &env,
                           int limitMs) {
  QProcess process;
  process.setProcessEnvironment(env);
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process.start(program, args);
  Measured measured;
  double cpuStart = 0;
  QHash<QString, long> switchesStart, runStart;
  QElapsedTimer clock, window;
  clock.start();
  bool started = false;
  while (process.state() != QProcess::NotRunning && clock.elapsed() < limitMs && !measured.ok) {
    process.waitForReadyRead(100);
    while (process.canReadLine()) {
      const QByteArray line = process.readLine().trimmed();
      if (line == "MEASURE_START") {
        started = true;
        cpuStart = cpuSecondsOf(process.processId());
        runStart = runNanosOf(process.processId());
        switchesStart = voluntarySwitchesOf(process.processId());
        window.start();
      } else if (line.startsWith("MEASURE_END") && started) {
        const QHash<QString, long> runEnd = runNanosOf(process.processId());
        measured.cpuSeconds = !runStart.isEmpty() && !runEnd.isEmpty() ? double(countedBetween(runStart, runEnd)) / 1e9
                                                                        : cpuSecondsOf(process.processId()) - cpuStart;
        measured.wakeups = countedBetween(switchesStart, voluntarySwitchesOf(process.processId()));
        measured.seconds = window.elapsed() / 1000.0;
        if (const int at = line.indexOf("frames="); at >= 0) measured.frames = line.mid(at + 7).toInt();
        measured.ok = true;
      }
    }
  }
  process.terminate();
  if (!process.waitForFinished(10000)) process.kill();
  process.waitForFinished(5000);
  return measured;
}

// The resident memory of `program` `afterMs` after its start, then it is ended.
inline long residentKbAfter(const QString &program, const QStringList &args, const QProcessEnvironment &env,
                            int afterMs) {
  QProcess process;
  process.setProcessEnvironment(env);
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process.setStandardOutputFile(QProcess::nullDevice());
  process.start(program, args);
  if (!process.waitForStarted(10000)) return -1;
  process.waitForFinished(afterMs);  // it runs on meanwhile
  const long kb = process.state() == QProcess::Running ? residentKbOf(process.processId()) : -1;
  process.terminate();
  if (!process.waitForFinished(10000)) process.kill();
  process.waitForFinished(5000);
  return kb;
}

}  // namespace
