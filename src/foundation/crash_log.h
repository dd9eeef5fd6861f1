#pragma once

#include <QString>

// The crash log: "crash.log" beside the running executable. Every error nobody handled,
// every toolkit error report and one "started" entry per start end up here.
// All functions are synchronous and never fail towards the caller.
namespace CrashLog {

inline constexpr qint64 kSizeLimit = 524288;  // bytes; past this the file is cut
inline constexpr int kKeptLines = 200;        // lines kept when the file is cut

// The log's path: the folder of the executable's resolved path + native separator + "crash.log".
QString path();

// Appends one entry (timestamp, blank, message, LF, stack, LF) to the log at path(),
// then applies the size limit. Swallows every error.
void logCrash(const QString &message, const QString &stack);

// Same, on an explicit file (used by logCrash; tests call it on a temporary file).
void logCrashTo(const QString &filePath, const QString &message, const QString &stack);

// The entry timestamp for the current local time: 2024-05-01T13:45:12.123 or, when the
// microsecond part is not zero, 2024-05-01T13:45:12.123456.
QString timestamp();

}  // namespace CrashLog
