#include "app/app_window.h"

#include "app/app_root.h"
#include "services/cover_art.h"
#include "widgets/artwork_image_provider.h"
#include "widgets/fonts.h"

#include <QQmlApplicationEngine>
#include <QQuickWindow>

namespace AppWindow {

QQuickWindow *load(QQmlApplicationEngine &engine, AppRoot &root) {
  Fonts::load();
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));  // not a default import path before Qt 6.5
  root.filePicker().setEngine(&engine);
  engine.addImageProvider(QLatin1String(ArtworkImageProvider::kName), new ArtworkImageProvider(CoverArt::instance()));
  // The engine's warnings reach the crash log once, through the message handler.
  engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Virel/app/Main.qml")));
  if (engine.rootObjects().isEmpty()) return nullptr;
  return qobject_cast<QQuickWindow *>(engine.rootObjects().first());
}

}  // namespace AppWindow
