/*
 * Defines the logging categories and a helper that records trouble in the crash log, whatever the
 * category's level.
 */
#include "foundation/log.h"

#include "foundation/crash_log.h"

// Debug lines off by default, information and warnings on.
Q_LOGGING_CATEGORY(lcPlayer, "virel.player", QtInfoMsg)
Q_LOGGING_CATEGORY(lcEngine, "virel.engine", QtInfoMsg)
Q_LOGGING_CATEGORY(lcStore, "virel.store", QtInfoMsg)
Q_LOGGING_CATEGORY(lcLibrary, "virel.library", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSync, "virel.sync", QtInfoMsg)
Q_LOGGING_CATEGORY(lcHttp, "virel.http", QtInfoMsg)
Q_LOGGING_CATEGORY(lcAccount, "virel.account", QtInfoMsg)
Q_LOGGING_CATEGORY(lcUi, "virel.ui", QtInfoMsg)

namespace Log {

void trouble(const QLoggingCategory &category, const QString &message, const QString &where) {
  // Printed as debug, not as a warning: Guarded's message handler logs warnings of "virel"
  // categories itself, so the entry would appear twice.
  if (category.isDebugEnabled()) QMessageLogger().debug(category, "%s", qUtf8Printable(message));
  CrashLog::logCrash(message, where);
}

}  // namespace Log
