/*
 * Appends error entries to a text file and keeps that file from growing without bound. logCrash()
 * picks the file beside the executable and passes it to logCrashTo(), which holds one lock while
 * it appends the entry and then trims the file. Trimming rewrites the file with its last lines
 * only once it has passed the size limit. Failures on the way are dropped, so reporting an error
 * cannot raise another.
 */
#include "foundation/crash_log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringList>

#include <mutex>

#include <chrono>
#include <ctime>

namespace CrashLog {

namespace {

QString executableDir() {
  // Qt knows the program's folder only once the application object exists; an entry logged earlier
  // takes the routes below.
  if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
#if defined(Q_OS_LINUX)
  const QString resolved = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
  if (!resolved.isEmpty()) return QFileInfo(resolved).absolutePath();
#endif
  return QDir::currentPath();
}

// Splits on LF, CR LF and lone CR; a terminator at the very end opens no further line.
QStringList splitLines(const QString &text) {
  QStringList lines;
  QString current;
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = text.at(i);
    if (c == u'\n' || c == u'\r') {
      lines.append(current);
      current.clear();
      // CR LF is one terminator: its LF is skipped, or it would add an empty line. "a\r\nb\rc\n"
      // gives a, b and c.
      if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n') ++i;
    } else {
      current.append(c);
    }
  }
  if (!current.isEmpty()) lines.append(current);
  return lines;
}

void applySizeLimit(const QString &filePath) {
  const QFileInfo info(filePath);
  if (!info.exists() || info.size() <= kSizeLimit) return;

  QFile in(filePath);
  if (!in.open(QIODevice::ReadOnly)) return;
  const QByteArray bytes = in.readAll();
  in.close();

  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = decoder.decode(bytes);
  if (decoder.hasError()) return;  // not valid UTF-8: leave the file as it is

  QStringList lines = splitLines(text);
  // The newest lines are at the end: of 260 lines, the first 60 go.
  if (lines.size() > kKeptLines) lines = lines.mid(lines.size() - kKeptLines);

  // QSaveFile writes to a temporary file and replaces the log at commit, so a failed write leaves
  // the old log in place.
  QSaveFile out(filePath);
  if (!out.open(QIODevice::WriteOnly)) return;
  // The closing LF makes the next appended entry start on its own line.
  out.write((lines.join(u'\n') + u'\n').toUtf8());
  out.commit();
}

}  // namespace

QString path() {
  return QDir::toNativeSeparators(executableDir() + QStringLiteral("/crash.log"));
}

QString timestamp() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const auto micros = duration_cast<microseconds>(now.time_since_epoch()).count();
  const std::time_t seconds = static_cast<std::time_t>(micros / 1000000);
  const int subMicros = static_cast<int>(micros % 1000000);
  std::tm local{};
#if defined(_WIN32)
  // The reentrant forms fill our own struct; plain localtime shares one buffer between threads.
  localtime_s(&local, &seconds);
#else
  localtime_r(&seconds, &local);
#endif
  QString text = QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d.%03d", local.tm_year + 1900,
                                   local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                                   local.tm_sec, subMicros / 1000);
  // With 123456 microseconds the text ends in .123 and gains 456; with 123000 it stays at .123.
  if (subMicros % 1000 != 0) text += QString::asprintf("%03d", subMicros % 1000);
  return text;
}

void logCrashTo(const QString &filePath, const QString &message, const QString &stack) {
  // Entries are written whole: one writer at a time, also when other threads report.
  static std::mutex writeLock;
  try {
    std::lock_guard<std::mutex> lock(writeLock);
    {
      // This inner block closes the file, and so flushes it, before the size is checked and the
      // file is perhaps replaced.
      QFile file(filePath);
      if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return;
      const QString entry = timestamp() + u' ' + message + u'\n' + stack + u'\n';
      if (file.write(entry.toUtf8()) < 0) return;
    }
    applySizeLimit(filePath);
  } catch (...) {
    // The log never fails towards its caller.
  }
}

void logCrash(const QString &message, const QString &stack) {
  try {
    // path() runs before logCrashTo() enters its own try block, so this function needs one too.
    logCrashTo(path(), message, stack);
  } catch (...) {
  }
}

}  // namespace CrashLog
