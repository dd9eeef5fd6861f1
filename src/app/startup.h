#pragma once

#include <functional>
#include <memory>

class AppRoot;
class QCoreApplication;
class QQuickWindow;

// Start-up in its fixed order: hooks, toolkit, media engine, audio handler, theme,
// library migration, the "started" entry, then the root window.
namespace Startup {

// What the start sequence makes, from the media engine to the shown window, kept alive for
// the run. runApp makes one; start-up tests make one over a prepared data folder. Needs the
// application object. Throws when a step before the window fails.
class Session {
 public:
  Session();
  ~Session();
  Session(const Session &) = delete;
  Session &operator=(const Session &) = delete;

  AppRoot &root();
  // The window, or nullptr when it could not be loaded.
  QQuickWindow *window() const;

 private:
  struct Parts;
  std::unique_ptr<Parts> d;
};

// What a program built on this start adds once its window is shown, before the main loop runs
// (the harness program installs its screenshot driver and benchmark hooks here).
using WindowShown = std::function<void(AppRoot &root, QQuickWindow *window, QCoreApplication &app)>;

// The whole run of the program, from the command line to the end of the main loop; its exit code.
int runApp(int argc, char *argv[], const WindowShown &windowShown = {});

}  // namespace Startup
