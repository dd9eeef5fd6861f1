#pragma once

// The steps of a road test through the program's own window: finding what a person sees,
// clicking, switching tabs and waiting until the window has settled.

#include "app/app_root.h"
#include "services/song_audio_handler.h"
#include "services/theme_controller.h"

#include <QPointF>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>

#include <functional>

class PreferenceStore;

namespace WindowSteps {

// The program as it starts, in English: the look loaded from `store`, the audio handler over
// libmpv, the root and its window.
class ProgramWindow {
 public:
  explicit ProgramWindow(PreferenceStore *store);
  ~ProgramWindow();

  // Loads and shows the window and waits for the player and the language; false on failure.
  bool open();
  QQuickWindow *window() const { return m_window; }
  QQuickItem *content() const { return m_window ? m_window->contentItem() : nullptr; }
  AppRoot &root() { return m_root; }

 private:
  ThemeController m_theme;
  SongAudioHandler m_handler;
  AppRoot m_root;
  QQmlApplicationEngine m_engine;
  QQuickWindow *m_window = nullptr;
};

// The first visible item below `root` (popups included: they live in the window's overlay,
// under its content item) that `matches`.
QQuickItem *findVisible(QQuickItem *root, const std::function<bool(QQuickItem *)> &matches);

// The first visible item below `root` with this object name.
QQuickItem *named(QQuickItem *root, const QString &name);

// The first visible, not fully transparent item below `root` whose text is `text`.
QQuickItem *showing(QQuickItem *root, const QString &text);

// The row of `list` (a list view) at `index`, once it exists.
QQuickItem *rowOf(QQuickItem *list, int index);

// Whether no popup is open or closing and no page is sliding in or out: what a person would
// wait for before the next click.
bool settled(QQuickWindow *window);

// Whether a popup named `name` (each screen has its own) has finished opening.
bool opened(QQuickWindow *window, const QString &name);

// A click in `item`, at `x` from its left edge (its middle when negative), half-way down.
void click(QQuickItem *item, qreal x = -1);

// Types `text` (ASCII) into the window's focused item, one key at a time.
void typeText(QQuickWindow *window, const QString &text);

// Selects tab `index` with a click on the navigation bar, once the window has settled.
bool openTab(QQuickWindow *window, int index);

// Chooses `entry` from the menu of row `row` of `list`.
bool chooseFromRowMenu(QQuickItem *list, int row, const QString &entry);

}  // namespace WindowSteps
