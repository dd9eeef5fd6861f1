#include "foundation/guarded.h"

#include "foundation/crash_log.h"
#include "foundation/errors.h"

#include <QException>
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

// Whether a toolkit message belongs in the crash log: every error, and the warnings of the
// program's own categories ("virel" ...) and of its views (QML and JavaScript). Other warnings
// of the toolkit's own categories are only printed: they would crowd the entries that matter
// out of the log's last 200 lines.
bool worthLogging(QtMsgType type, const QMessageLogContext &context) {
  if (type == QtCriticalMsg || type == QtFatalMsg) return true;
  if (type != QtWarningMsg) return false;
  const QLatin1String category(context.category ? context.category : "default");
  if (category.startsWith(QLatin1String("virel")) || category == QLatin1String("qml") || category == QLatin1String("js"))
    return true;
  if (category != QLatin1String("default") || !context.file) return false;
  const QLatin1String file(context.file);
  return file.endsWith(QLatin1String(".qml")) || file.endsWith(QLatin1String(".js")) ||
         file.endsWith(QLatin1String(".mjs"));
}

void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message) {
  static thread_local bool inside = false;  // a warning raised while logging is not logged again
  if (!inside && worthLogging(type, context)) {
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
  } catch (const QUnhandledException &e) {
    // An error thrown on a worker thread arrives wrapped: the error itself is described.
    if (e.exception()) return describe(e.exception());
    return QStringLiteral("unknown error on a worker thread");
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
