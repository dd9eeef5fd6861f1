#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <exception>
#include <utility>

// The guarded zone: every fire-and-forget coroutine is started through runGuarded, which
// awaits it and writes any escaping exception to the crash log. The program carries on.
namespace Guarded {

// Starts `task` (already running eagerly) and logs whatever it throws. `where` names the
// caller and becomes the entry's stack text.
void run(QCoro::Task<> task, const QString &where);

// The text form of an exception in flight (use inside a catch block) or of a stored one.
QString describe(const std::exception_ptr &error);

// Logs an exception to the crash log with `where` as the stack text.
void logException(const std::exception_ptr &error, const QString &where);

// Installs the process-wide hooks: the Qt message handler (errors, and warnings of the
// program's own logging categories — names beginning with "virel" — and of QML and JavaScript
// are logged once; every message is then printed as usual) and the std::terminate handler
// (logs before the process ends).
void installHooks();

}  // namespace Guarded

// The result of `task`, or `fallback` when it fails (the failure goes to the crash log with
// `where`): a load shows what it could read and always ends.
template <typename T>
QCoro::Task<T> readOr(QCoro::Task<T> task, T fallback, QString where) {
  try {
    T value = co_await std::move(task);
    co_return value;
  } catch (...) {
    Guarded::logException(std::current_exception(), where);
  }
  co_return fallback;
}
