#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// The program's debug lines while this lives: every "virel" category turned on, as a report made
// with QT_LOGGING_RULES="virel.*.debug=true" holds them. Its lines are kept here instead of being
// printed; every other message goes on as before. One at a time.
class DebugLines {
 public:
  DebugLines();
  ~DebugLines();
  DebugLines(const DebugLines &) = delete;
  DebugLines &operator=(const DebugLines &) = delete;

  // Each line as "category: message", in the order they came.
  QStringList lines() const;
  // The lines that hold `text` (compared without case).
  QStringList holding(const QString &text) const;
  // All of them, one a line, for a failure's message.
  QByteArray text() const;

 private:
  static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message);
};
