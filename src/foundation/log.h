#pragma once

#include <QLoggingCategory>

// The program's logging categories, one per part. Their debug lines are off unless turned on
// (QT_LOGGING_RULES="virel.*.debug=true", or one category: "virel.http.debug=true"); their
// warnings are on and also reach the crash log (see Guarded::installHooks). A line says what
// happened in a few plain words with counts and times; it never holds a password, a token, a
// cookie or a request's query, and loops over the library log their counts once, never a line
// per song.
Q_DECLARE_LOGGING_CATEGORY(lcPlayer)   // virel.player: songs opened, started, ended, failed
Q_DECLARE_LOGGING_CATEGORY(lcEngine)   // virel.engine: the media engine itself
Q_DECLARE_LOGGING_CATEGORY(lcStore)    // virel.store: the preference store's file
Q_DECLARE_LOGGING_CATEGORY(lcLibrary)  // virel.library: the library's reads, profile switches
Q_DECLARE_LOGGING_CATEGORY(lcSync)     // virel.sync: folder syncs and downloads
Q_DECLARE_LOGGING_CATEGORY(lcHttp)     // virel.http: every request to a server
Q_DECLARE_LOGGING_CATEGORY(lcAccount)  // virel.account: sign-in, sign-up, sign-out
Q_DECLARE_LOGGING_CATEGORY(lcUi)       // virel.ui: screens and tabs shown

class QString;

namespace Log {

// A trouble the crash log keeps (with `where` as its stack text) that is also one of the
// category's debug lines, so that a report with the lines turned on shows it where it happened.
void trouble(const QLoggingCategory &category, const QString &message, const QString &where);

}  // namespace Log
