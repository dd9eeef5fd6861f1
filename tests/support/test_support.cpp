/*
 * Reads and writes whole files for tests, and measures the crash log so that a test can look at
 * just what was added.
 */
#include "support/test_support.h"

#include "foundation/crash_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace TestSupport {

bool writeFile(const QString &path, const QByteArray &bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  // A short write counts as a failure too.
  return file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

qint64 crashLogSize() { return QFileInfo(CrashLog::path()).size(); }

// Empty when the log is now shorter than `size`.
QByteArray crashLogSince(qint64 size) { return readFile(CrashLog::path()).mid(size); }

}  // namespace TestSupport
