#pragma once

// The two programs the benchmarks start, both from the build next to them: the released
// program, and the harness program (the same program, started by the same code, with the
// benchmark hooks of tools/harness/bench_hooks.h) for the runs a hook times from inside, steers
// or ends.

#include <QCoreApplication>
#include <QDir>
#include <QString>

namespace {

inline QString builtProgram(const QString &name) {
  return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../bin/") + name);
}

inline QString releasedProgram() { return builtProgram(QStringLiteral("virel-music")); }

inline QString harnessProgram() { return builtProgram(QStringLiteral("virel-music-harness")); }

}  // namespace
