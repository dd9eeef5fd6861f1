#pragma once

// Steps a person takes in the program's window, for the road tests: finding what is shown,
// clicking it, and waiting for the window to settle.

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <functional>

namespace TestSupport {

// The first visible item below `root` (popups included: they live in the window's overlay,
// under its content item) that `matches`.
inline QQuickItem *findVisible(QQuickItem *root, const std::function<bool(QQuickItem *)> &matches) {
  if (!root || !root->isVisible()) return nullptr;
  if (matches(root)) return root;
  for (QQuickItem *child : root->childItems())
    if (QQuickItem *found = findVisible(child, matches)) return found;
  return nullptr;
}

inline QQuickItem *named(QQuickItem *root, const QString &name) {
  return findVisible(root, [&](QQuickItem *item) { return item->objectName() == name; });
}

// Waits until no popup is open or closing and no page is sliding in or out: what a person
// would wait for before the next click.
inline bool settled(QQuickWindow *window) {
  QQuickItem *content = window->contentItem();
  for (QQuickItem *child : content->childItems())
    if (child->inherits("QQuickOverlay") && child->isVisible()) return false;
  QQuickItem *pages = window->findChild<QQuickItem *>(QStringLiteral("pages"));
  return pages && !pages->property("busy").toBool();
}

// A click in `item`, at `x` from its left edge (its middle when negative), half-way down.
inline void click(QQuickItem *item, qreal x = -1) {
  QVERIFY(item);
  const QPointF local(x < 0 ? item->width() / 2 : x, item->height() / 2);
  QTest::mouseClick(item->window(), Qt::LeftButton, {}, item->mapToScene(local).toPoint());
}

// Selects tab `index` with a click on the navigation bar, once the window has settled.
inline bool openTab(QQuickWindow *window, int index) {
  if (!QTest::qWaitFor([&] { return settled(window); }, 5000)) return false;
  QQuickItem *button = named(window->contentItem(), QStringLiteral("navButton%1").arg(index));
  if (!button) return false;
  click(button);
  return true;
}

}  // namespace TestSupport
