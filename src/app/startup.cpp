#include "app/startup.h"

#include "app/crash_log.h"
#include "app/guarded.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

namespace Startup {

int runApp(int argc, char *argv[]) {
  QGuiApplication app(argc, argv);
  QGuiApplication::setApplicationName(QStringLiteral("Virel Music"));
  QGuiApplication::setOrganizationName(QStringLiteral("Virel"));
  Guarded::installHooks();

  CrashLog::logCrash(QStringLiteral("started"), QStringLiteral("main -> runApp"));

  QQmlApplicationEngine engine;
  engine.loadData(R"(
    import QtQuick
    Window { width: 1100; height: 720; visible: true; color: "#121212"; title: "Virel Music" }
  )");
  if (engine.rootObjects().isEmpty()) return 1;
  return app.exec();
}

}  // namespace Startup
