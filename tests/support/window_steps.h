#pragma once

// Steps of the road tests through the program's own window: finding what a person sees,
// clicking it, and waiting for the window to settle the way a person would.

#include <QQuickItem>
#include <QQuickWindow>
#include <QString>

#include <functional>

namespace WindowSteps {

// The first visible item below `root` (popups included: they live in the window's overlay,
// under its content item) that `matches`.
QQuickItem *findVisible(QQuickItem *root, const std::function<bool(QQuickItem *)> &matches);
// The first visible item named `name`.
QQuickItem *named(QQuickItem *root, const QString &name);
// The first visible, not transparent item whose text is `text`.
QQuickItem *showing(QQuickItem *root, const QString &text);
// The row of `list` (a list view) at `index`, once it exists.
QQuickItem *rowOf(QQuickItem *list, int index);
// No popup is open or closing and no page is sliding in or out: what a person would wait for
// before the next click.
bool settled(QQuickWindow *window);
// Whether a popup named `name` (each screen has its own) has finished opening.
bool opened(QQuickWindow *window, const QString &name);
// A click in `item`, at `x` from its left edge (its middle when negative), half-way down.
void click(QQuickItem *item, qreal x = -1);
// Selects tab `index` with a click on the navigation bar, once the window has settled.
bool openTab(QQuickWindow *window, int index);

}  // namespace WindowSteps
