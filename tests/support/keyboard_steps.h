#pragma once

// The steps of a keyboard-only walk through the program's window: where the keyboard focus
// is, moving it with Tab, and a guard that no mouse event reaches the window meanwhile.

#include <QObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QStringList>

#include <functional>

namespace KeyboardSteps {

// Whether `item` is `ancestor` or lies inside it.
bool within(const QQuickItem *item, const QQuickItem *ancestor);

// The item with the keyboard focus, said by the nearest object names around it: "downloadsList
// > QQuickItem" (its own class when it has no name); "nothing" when no item has the focus.
QString focusName(QQuickWindow *window);

// Presses Tab (Shift+Tab when `backwards`) until the focus is on an item that `reached`
// accepts, at most `presses` times. `route` gets every stop on the way, for a failure's report.
bool tabTo(QQuickWindow *window, const std::function<bool(QQuickItem *)> &reached, QStringList *route,
           int presses = 60, bool backwards = false);

// Tabs to the item named `name` (or into it).
bool tabToNamed(QQuickWindow *window, const QString &name, QStringList *route, int presses = 60);

// Counts the mouse, touch and tablet events the window gets while it lives: a walk that must
// be taken with the keys alone checks that it stayed at none.
class NoPointer : public QObject {
 public:
  explicit NoPointer(QQuickWindow *window);
  int events() const { return m_events; }

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  int m_events = 0;
};

}  // namespace KeyboardSteps
