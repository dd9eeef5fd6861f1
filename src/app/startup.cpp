#include "app/startup.h"

#include "app/crash_log.h"
#include "app/app_root.h"
#include "app/guarded.h"
#include "app/screenshot_driver.h"
#include "services/task_wait.h"
#include "services/theme_controller.h"

#include "platform/qt_window_host.h"
#include "platform/window_channel.h"
#include "widgets/fonts.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(VirelPlugin)

namespace Startup {

int runApp(int argc, char *argv[]) {
  QGuiApplication app(argc, argv);
  QGuiApplication::setApplicationName(QStringLiteral("Virel Music"));
  QGuiApplication::setOrganizationName(QStringLiteral("Virel"));
  Guarded::installHooks();

  ThemeController theme;
  waitForTask(theme.load());

  CrashLog::logCrash(QStringLiteral("started"), QStringLiteral("main -> runApp"));

  AppRoot root(&theme);
  Fonts::load();
  QQmlApplicationEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));  // not a default import path before Qt 6.5
  engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Virel/app/Main.qml")));
  if (engine.rootObjects().isEmpty()) return 1;
  auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
  QtWindowHost windowHost(window);
  WindowChannel::instance().setHost(&windowHost);
  ScreenshotDriver::startFromEnvironment(&root, window, &app);
  const int code = app.exec();
  WindowChannel::instance().setHost(nullptr);
  return code;
}

}  // namespace Startup
