#pragma once

// Driving the program's own window in a test as a person would: finding what is shown,
// clicking, waiting for popups and page changes to settle; and the program itself, started
// over the current process-wide store (the real root, libmpv, the window where it opens).

#include "app/app_root.h"
#include "services/song_audio_handler.h"
#include "services/theme_controller.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <functional>
#include <memory>

namespace TestSupport {

// The first visible item below `root` (popups included: they live in the window's overlay,
// under its content item) that `matches`.
QQuickItem *findVisible(QQuickItem *root, const std::function<bool(QQuickItem *)> &matches);
QQuickItem *named(QQuickItem *root, const QString &name);
// A visible item whose `text` is `text`.
QQuickItem *showing(QQuickItem *root, const QString &text);
// The row of `list` (a list view) at `index`, once it exists.
QQuickItem *rowOf(QQuickItem *list, int index);
// No popup open or closing and no page sliding in or out.
bool settled(QQuickWindow *window);
// A popup named `name` has finished opening.
bool opened(QQuickWindow *window, const QString &name);
// A click in `item`, at `x` from its left edge (its middle when negative), half-way down.
void click(QQuickItem *item, qreal x = -1);
// Selects tab `index` with a click on the navigation bar, once the window has settled.
bool openTab(QQuickWindow *window, int index);

// The program as it starts, over the process-wide store: the look loaded, the audio handler
// over libmpv (the output named by VIREL_AUDIO_OUTPUT), the root and its window.
struct RunningApp {
  ThemeController theme;
  SongAudioHandler handler;
  AppRoot root;
  QQmlApplicationEngine engine;
  QQuickWindow *window = nullptr;

  RunningApp();
  ~RunningApp();
  QQuickItem *content() const { return window->contentItem(); }
  QQuickItem *item(const QString &name) const { return named(content(), name); }
};

}  // namespace TestSupport
