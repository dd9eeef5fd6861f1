#pragma once

class AppRoot;
class QQmlApplicationEngine;
class QQuickWindow;

// The program's window over its root: the fonts, the module's import path, the artwork image
// provider and the QML warnings hook are set up in `engine`, then the window is loaded.
namespace AppWindow {

// The shown window, or nullptr when it could not be loaded.
QQuickWindow *load(QQmlApplicationEngine &engine, AppRoot &root);

}  // namespace AppWindow
