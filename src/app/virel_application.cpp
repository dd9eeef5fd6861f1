/*
 * Wraps the delivery of events in a try block, so an exception that escapes a handler is logged
 * with the receiver's class and the event type instead of unwinding through the event loop.
 */
#include "app/virel_application.h"

#include "foundation/guarded.h"

#include <QEvent>
#include <QMetaObject>

#include <exception>

VirelApplication::VirelApplication(int &argc, char **argv) : QGuiApplication(argc, argv) {}

bool VirelApplication::notify(QObject *receiver, QEvent *event) {
  try {
    return QGuiApplication::notify(receiver, event);
  } catch (...) {
    const char *type = receiver ? receiver->metaObject()->className() : "nothing";
    Guarded::logException(std::current_exception(),
                          QStringLiteral("event loop -> %1 (event type %2)")
                              .arg(QLatin1String(type))
                              .arg(event ? int(event->type()) : -1));
    // The event counts as not handled.
    return false;
  }
}
