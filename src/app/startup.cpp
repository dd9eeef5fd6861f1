#include "app/startup.h"

#include "app/app_root.h"
#include "app/app_window.h"
#include "foundation/crash_log.h"
#include "foundation/guarded.h"
#include "app/bench_hooks.h"
#include "app/screenshot_driver.h"
#include "platform/mpv_audio_player.h"
#include "services/download_service.h"
#include "services/settings_service.h"
#include "services/song_audio_handler.h"
#include "services/task_wait.h"
#include "services/theme_controller.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(VirelPlugin)

namespace Startup {

namespace {

// Shows the window; everything before it is the start sequence.
int showRoot(QGuiApplication &app, ThemeController &theme, SongAudioHandler &handler, MpvAudioPlayer *mediaEngine) {
  // The "started" entry, just before the root is shown.
  CrashLog::logCrash(QStringLiteral("started"), QStringLiteral("main -> runApp"));

  AppRoot root(&theme, &handler);
  QQmlApplicationEngine engine;
  QQuickWindow *window = AppWindow::load(engine, root);
  if (!window) return 1;
  // The media engine's library is large: it loads once the first frame is on screen (or when
  // something is played before that), not in the way of the window.
  QObject::connect(window, &QQuickWindow::frameSwapped, mediaEngine, &MpvAudioPlayer::prepare,
                   static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));

  ScreenshotDriver::startFromEnvironment(&root, window, &app);
  BenchHooks::install(&root, window);
  return app.exec();
}

}  // namespace

int runApp(int argc, char *argv[]) {
  QGuiApplication app(argc, argv);
  QGuiApplication::setApplicationName(QStringLiteral("Virel Music"));
  QGuiApplication::setOrganizationName(QStringLiteral("Virel"));
  // The guarded zone and the toolkit error hook: from here on, errors are logged.
  Guarded::installHooks();

  try {
    // The media engine and the one audio handler over it.
    auto engine = std::make_unique<MpvAudioPlayer>();
    MpvAudioPlayer *enginePtr = engine.get();
    SongAudioHandler handler(std::move(engine));

    // The look, loaded before the first frame.
    ThemeController theme;
    waitForTask(theme.load());

    // The library migration: any failure here is dropped and the start goes on.
    try {
      SettingsService settings;
      DownloadService downloads(settings);
      waitForTask(downloads.migrateLibrary(), std::chrono::minutes(10));
    } catch (...) {
    }

    return showRoot(app, theme, handler, enginePtr);
  } catch (...) {
    // An error before the root is shown ends the start: log it and leave, rather than run on
    // without a window.
    Guarded::logException(std::current_exception(), QStringLiteral("main -> start sequence"));
    std::fprintf(stderr, "Virel Music could not start: %s\n", qPrintable(Guarded::describe(std::current_exception())));
    return 1;
  }
}

}  // namespace Startup
