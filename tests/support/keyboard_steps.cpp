/*
 * Drives and reports keyboard focus in a Qt Quick window. tabTo() presses the key, lets the event
 * loop run briefly and notes the new stop through focusName(); tabToNamed() is the same walk with
 * a test that climbs the parents. NoPointer watches the window separately and only counts.
 */
#include "support/keyboard_steps.h"

#include <QEvent>
#include <QTest>

namespace KeyboardSteps {

bool within(const QQuickItem *item, const QQuickItem *ancestor) {
  for (; item; item = item->parentItem())
    if (item == ancestor) return true;
  return false;
}

QString focusName(QQuickWindow *window) {
  QQuickItem *item = window ? window->activeFocusItem() : nullptr;
  if (!item || item == window->contentItem()) return QStringLiteral("nothing");
  QStringList names;
  // Climbs until two names are found, outermost first: an unnamed QQuickItem in "row" inside
  // "list" gives "list > row > QQuickItem".
  for (QQuickItem *at = item; at && names.size() < 2; at = at->parentItem())
    if (!at->objectName().isEmpty()) names.prepend(at->objectName());
  if (item->objectName().isEmpty()) names.append(QString::fromLatin1(item->metaObject()->className()));
  return names.join(QStringLiteral(" > "));
}

bool tabTo(QQuickWindow *window, const std::function<bool(QQuickItem *)> &reached, QStringList *route, int presses,
           bool backwards) {
  // Focus is tested before each press, so a target already reached costs none; the test after the
  // loop covers the last press.
  for (int i = 0; i < presses; ++i) {
    if (window->activeFocusItem() && reached(window->activeFocusItem())) return true;
    QTest::keyClick(window, backwards ? Qt::Key_Backtab : Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
    QTest::qWait(10);
    if (route) route->append(focusName(window));
  }
  return window->activeFocusItem() && reached(window->activeFocusItem());
}

bool tabToNamed(QQuickWindow *window, const QString &name, QStringList *route, int presses) {
  return tabTo(
      window,
      [&](QQuickItem *item) {
        for (QQuickItem *at = item; at; at = at->parentItem())
          if (at->objectName() == name) return true;
        return false;
      },
      route, presses);
}

NoPointer::NoPointer(QQuickWindow *window) { window->installEventFilter(this); }

bool NoPointer::eventFilter(QObject *watched, QEvent *event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
      // Press and release count separately, so one click adds 2.
      ++m_events;
      break;
    default:
      break;
  }
  // The base filter returns false, so counted events still reach the window.
  return QObject::eventFilter(watched, event);
}

}  // namespace KeyboardSteps
