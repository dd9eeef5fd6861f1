/*
 * Takes over Qt's message handler for the life of one object: debug messages whose category starts
 * with "virel" are stored, and the rest go to the handler installed before. The handler is a
 * static function with no object of its own, so the state it needs sits in one static record that
 * constructor, destructor and readers share.
 */
#include "support/debug_lines.h"

#include <QLoggingCategory>

#include <cstdio>
#include <mutex>

namespace {

struct Captured {
  std::mutex lock;
  QStringList lines;
  QtMessageHandler previous = nullptr;
  bool active = false;
};

Captured &captured() {
  static Captured c;
  return c;
}

}  // namespace

DebugLines::DebugLines() {
  Captured &c = captured();
  {
    std::lock_guard guard(c.lock);
    Q_ASSERT(!c.active);
    c.active = true;
    c.lines.clear();
  }
  c.previous = qInstallMessageHandler(&DebugLines::handle);
  QLoggingCategory::setFilterRules(QStringLiteral("virel.*.debug=true"));
}

DebugLines::~DebugLines() {
  QLoggingCategory::setFilterRules(QString());
  Captured &c = captured();
  qInstallMessageHandler(c.previous);
  std::lock_guard guard(c.lock);
  c.active = false;
}

QStringList DebugLines::lines() const {
  Captured &c = captured();
  std::lock_guard guard(c.lock);
  return c.lines;
}

// Filters a copy: lines() has let go of the lock by then.
QStringList DebugLines::holding(const QString &text) const {
  return lines().filter(text, Qt::CaseInsensitive);
}

QByteArray DebugLines::text() const { return lines().join(u'\n').toUtf8(); }

void DebugLines::handle(QtMsgType type, const QMessageLogContext &context, const QString &message) {
  Captured &c = captured();
  // A message without a category counts as "default", so it is passed on.
  const QLatin1String category(context.category ? context.category : "default");
  if (type == QtDebugMsg && category.startsWith(QLatin1String("virel"))) {
    std::lock_guard guard(c.lock);
    c.lines.append(category + QStringLiteral(": ") + message);
    return;
  }
  if (c.previous) {
    c.previous(type, context, message);
  } else {
    std::fprintf(stderr, "%s\n", qUtf8Printable(qFormatLogMessage(type, context, message)));
  }
}
