#pragma once

class AppRoot;
class QQmlApplicationEngine;
class QQuickWindow;

// The program's window over its root: the fonts, the module's import path, the artwork image
// provider and the QML warnings hook are set up in `engine`, then the window is loaded where it
// was last time (or centred), its window host answers the "virel/window" channel, and its
// placement is kept for the next start.
namespace AppWindow {

// The shown window, or nullptr when it could not be loaded.
QQuickWindow *load(QQmlApplicationEngine &engine, AppRoot &root);

}  // namespace AppWindow
