#include "app/startup.h"

#include "app/crash_log.h"
#include "app/guarded.h"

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

  CrashLog::logCrash(QStringLiteral("started"), QStringLiteral("main -> runApp"));

  Fonts::load();
  QQmlApplicationEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));  // not a default import path before Qt 6.5
  engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Virel/app/Main.qml")));
  if (engine.rootObjects().isEmpty()) return 1;
  QtWindowHost windowHost(qobject_cast<QWindow *>(engine.rootObjects().first()));
  WindowChannel::instance().setHost(&windowHost);
  const int code = app.exec();
  WindowChannel::instance().setHost(nullptr);
  return code;
}

}  // namespace Startup
