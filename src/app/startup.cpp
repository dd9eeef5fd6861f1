#include "app/startup.h"

#include "app/app_root.h"
#include "app/app_window.h"
#include "app/desktop_integration.h"
#include "app/renderer_choice.h"
#include "app/virel_application.h"
#include "foundation/crash_log.h"
#include "foundation/guarded.h"
#include "foundation/large_blocks.h"
#include "platform/mpv_audio_player.h"
#include "platform/paths.h"
#include "platform/quit_signals.h"
#include "platform/single_instance.h"
#include "platform/window_channel.h"
#include "services/download_service.h"
#include "services/http_exchange.h"
#include "services/settings_service.h"
#include "services/song_audio_handler.h"
#include "services/task_wait.h"
#include "services/theme_controller.h"

#include <QCommandLineParser>
#include <QDir>
#include <QQmlApplicationEngine>
#include <QTimer>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <optional>

Q_IMPORT_QML_PLUGIN(VirelPlugin)

namespace Startup {

namespace {

// How long after the first frame the media engine's library loads (when nothing played first).
constexpr int kEngineAfterFirstFrameMs = 1500;

// The program's names, for the help, the version and the desktop.
void nameTheProgram() {
  QCoreApplication::setApplicationName(QStringLiteral("Virel Music"));
  QCoreApplication::setOrganizationName(QStringLiteral("Virel"));
  QCoreApplication::setApplicationVersion(QStringLiteral(VIREL_VERSION));
}

// The command line: --help, --version and the files to open.
void describeCommandLine(QCommandLineParser &parser) {
  parser.setApplicationDescription(QStringLiteral("Plays the songs of your music folder."));
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addPositionalArgument(QStringLiteral("files"),
                               QStringLiteral("Audio files or folders to add to the songs folder; the first plays."),
                               QStringLiteral("[FILE...]"));
}

QStringList parseCommandLine(QCoreApplication &app) {
  QCommandLineParser parser;
  describeCommandLine(parser);
  parser.process(app);  // leaves on --help, --version and unknown options
  return DesktopIntegration::commandLineFiles(QStringList{app.arguments().value(0)} + parser.positionalArguments(),
                                              QDir::currentPath());
}

// --help and --version are answered before the graphical application exists, which needs a
// display: they print their text and leave, also on a console without one.
void answerHelpOrVersion(int argc, char *argv[]) {
  bool asked = false;
  for (int i = 1; i < argc && !asked; ++i) {
    const QByteArrayView argument(argv[i]);
    if (argument == "--") break;  // what follows are files
    asked = argument == "-h" || argument == "--help" || argument == "-?" || argument == "--help-all" ||
            argument == "-v" || argument == "--version";
  }
  if (!asked) return;
  QCoreApplication console(argc, argv);
  QCommandLineParser parser;
  describeCommandLine(parser);
  parser.process(console);  // leaves here
}

// After the window is there: files from later starts and from this command line open, the
// media controls can raise the window and end the program.
void connectDesktop(QCoreApplication &app, AppRoot &root, QQuickWindow *window, SingleInstance &instance,
                    const QStringList &files) {
  DesktopIntegration *desktop = root.desktop();
  desktop->setWindow(window);
  QObject::connect(desktop, &DesktopIntegration::quitRequested, &app, &QCoreApplication::quit);
  desktop->follow(instance);
  desktop->openFiles(files);
}

}  // namespace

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
  // The media engine's library is large: it loads a while after the first frame is on screen
  // (or when something is played before that), not in the way of the window and of the
  // library's first read.
  QObject::connect(
      d->window, &QQuickWindow::frameSwapped, d->mediaEngine,
      [engine = d->mediaEngine] { QTimer::singleShot(kEngineAfterFirstFrameMs, engine, &MpvAudioPlayer::prepare); },
      static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
}

Session::~Session() = default;

AppRoot &Session::root() { return *d->root; }

QQuickWindow *Session::window() const { return d->window; }

int runApp(int argc, char *argv[], const WindowShown &windowShown) {
  LargeBlocks::giveBackWhenFreed();
  // Where there is no graphics driver, the software rasteriser starts one drawing thread per
  // core by default, and waking them all for each frame costs more than the drawing itself: a
  // frame of the playing window costs about half the CPU with two threads as with a dozen.
  // Two keep animations smooth. A value the user set wins; hardware drivers ignore it.
  if (!qEnvironmentVariableIsSet("LP_NUM_THREADS")) qputenv("LP_NUM_THREADS", "2");
  nameTheProgram();
  answerHelpOrVersion(argc, argv);
  // Before any other thread starts; ended last, which ends every transfer still under way.
  const HttpExchange::NetworkLifetime network;
  VirelApplication app(argc, argv);
  // The guarded zone and the toolkit error hook: from here on, errors are logged.
  Guarded::installHooks();
  VirelApplication::setDesktopFileName(QStringLiteral("org.virel.VirelMusic"));
  const QStringList files = parseCommandLine(app);
  RendererChoice::applyBeforeFirstWindow();

  // A log-out, a `kill` or Ctrl+C quits as the window's own Quit does: where playing stood is
  // saved, the store closed and the lock given back. One that comes during the start is acted
  // on once the main loop runs.
  std::optional<QuitSignals> quitSignals(std::in_place);
  QObject::connect(&*quitSignals, &QuitSignals::received, &app, &QCoreApplication::quit);

  // One program per data folder. A later start hands its files to the running one and
  // leaves here, before the session below opens the store.
  SingleInstance instance(Paths::dataDir());
  if (instance.acquire() == SingleInstance::Role::Secondary) {
    quitSignals.reset();  // it opens nothing: the signals end it as they would any program
    if (instance.forwardToPrimary(files)) return 0;
    std::fprintf(stderr, "Virel Music is already running but does not answer.\n");
    return 1;
  }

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

  if (windowShown) windowShown(session->root(), window, app);
  connectDesktop(app, session->root(), window, instance, files);
  quitSignals->startWatching();
  const int code = app.exec();
  WindowChannel::instance().setHost(nullptr);
  // The root released the engine when the application was about to quit; a shutdown that
  // hangs on a stalled stream is not waited for beyond a moment.
  MpvAudioPlayer::waitForReleases(std::chrono::milliseconds(1500));
  return code;
}

}  // namespace Startup
