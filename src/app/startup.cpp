#include "app/startup.h"

#include "app/app_root.h"
#include "app/app_window.h"
#include "app/bench_hooks.h"
#include "app/screenshot_driver.h"
#include "app/virel_application.h"
#include "foundation/crash_log.h"
#include "foundation/guarded.h"
#include "platform/mpv_audio_player.h"
#include "platform/qt_window_host.h"
#include "platform/window_channel.h"
#include "services/download_service.h"
#include "services/settings_service.h"
#include "services/song_audio_handler.h"
#include "services/task_wait.h"
#include "services/theme_controller.h"

#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <optional>

Q_IMPORT_QML_PLUGIN(VirelPlugin)

namespace Startup {

struct Session::Parts {
  MpvAudioPlayer *mediaEngine = nullptr;  // owned by the handler
  std::optional<SongAudioHandler> handler;
  ThemeController theme;
  std::optional<AppRoot> root;
  QQmlApplicationEngine engine;
  QQuickWindow *window = nullptr;
};

Session::Session() : d(std::make_unique<Parts>()) {
  // The media engine and the one audio handler over it.
  auto engine = std::make_unique<MpvAudioPlayer>();
  d->mediaEngine = engine.get();
  d->handler.emplace(std::move(engine));

  // The look, loaded before the first frame.
  waitForTask(d->theme.load());

  // The library migration, waited for to its end however long it takes: it moves files and
  // rewrites stored paths, and the services it uses live until it is done. No folder sync
  // starts before it has finished. Any failure here is dropped and the start goes on.
  try {
    SettingsService settings;
    DownloadService downloads(settings);
    waitForTask(downloads.migrateLibrary(), kNoTimeLimit);
  } catch (...) {
  }

  // The "started" entry, just before the root is shown.
  CrashLog::logCrash(QStringLiteral("started"), QStringLiteral("main -> runApp"));

  d->root.emplace(&d->theme, &*d->handler);
  d->window = AppWindow::load(d->engine, *d->root);
  if (!d->window) return;
  // The media engine's library is large: it loads once the first frame is on screen (or when
  // something is played before that), not in the way of the window.
  QObject::connect(d->window, &QQuickWindow::frameSwapped, d->mediaEngine, &MpvAudioPlayer::prepare,
                   static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
}

Session::~Session() = default;

AppRoot &Session::root() { return *d->root; }

QQuickWindow *Session::window() const { return d->window; }

int runApp(int argc, char *argv[]) {
  VirelApplication app(argc, argv);
  VirelApplication::setApplicationName(QStringLiteral("Virel Music"));
  VirelApplication::setOrganizationName(QStringLiteral("Virel"));
  // The guarded zone and the toolkit error hook: from here on, errors are logged.
  Guarded::installHooks();

  std::unique_ptr<Session> session;
  try {
    session = std::make_unique<Session>();
  } catch (...) {
    // An error before the root is shown ends the start: log it and leave, rather than run on
    // without a window.
    Guarded::logException(std::current_exception(), QStringLiteral("main -> start sequence"));
    std::fprintf(stderr, "Virel Music could not start: %s\n", qPrintable(Guarded::describe(std::current_exception())));
    return 1;
  }
  QQuickWindow *window = session->window();
  if (!window) return 1;

  QtWindowHost windowHost(window);
  WindowChannel::instance().setHost(&windowHost);
  ScreenshotDriver::startFromEnvironment(&session->root(), window, &app);
  BenchHooks::install(&session->root(), window);
  const int code = app.exec();
  WindowChannel::instance().setHost(nullptr);
  return code;
}

}  // namespace Startup
