#include "foundation/guarded.h"

#include "foundation/crash_log.h"
#include "foundation/errors.h"

#include <QtGlobal>

#include <cstdlib>
#include <exception>

namespace Guarded {

namespace {

QCoro::Task<> guard(QCoro::Task<> task, QString where) {
  try {
    co_await std::move(task);
  } catch (...) {
    logException(std::current_exception(), where);
  }
}

QtMessageHandler previousHandler = nullptr;

void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message) {
  static thread_local bool inside = false;  // a warning raised while logging is not logged again
  if (!inside && (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg)) {
    inside = true;
    QString stack;
    if (context.file) stack = QStringLiteral("%1:%2").arg(QString::fromUtf8(context.file)).arg(context.line);
    CrashLog::logCrash(message, stack);
    inside = false;
  }
  if (previousHandler) previousHandler(type, context, message);
}

void terminateHandler() {
  QString message = QStringLiteral("terminate called");
  if (auto error = std::current_exception()) message = describe(error);
  CrashLog::logCrash(message, QStringLiteral("std::terminate"));
  std::abort();
}

}  // namespace

void run(QCoro::Task<> task, const QString &where) {
  // The guarding coroutine keeps running after its Task handle goes out of scope.
  guard(std::move(task), where);
}

QString describe(const std::exception_ptr &error) {
  if (!error) return QStringLiteral("unknown error");
  try {
    std::rethrow_exception(error);
  } catch (const VirelError &e) {
    return e.message();
  } catch (const std::exception &e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

void logException(const std::exception_ptr &error, const QString &where) {
  CrashLog::logCrash(describe(error), where);
}

void installHooks() {
  previousHandler = qInstallMessageHandler(messageHandler);
  std::set_terminate(terminateHandler);
}

}  // namespace Guarded
