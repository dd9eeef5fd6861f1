#include "app/app_window.h"

#include "app/app_root.h"
#include "app/window_geometry.h"
#include "services/cover_art.h"
#include "services/player_service.h"
#include "widgets/artwork_image_provider.h"
#include "platform/qt_window_host.h"
#include "platform/window_channel.h"
#include "services/preference_store.h"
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

  // The host answers from the first request on (the caption asks at once); it follows the
  // window as soon as there is one, and goes with it.
  auto *host = new QtWindowHost();
  WindowChannel::instance().setHost(host);

  // Where the window was last time, if that is still on a screen.
  PreferenceStore *store = PreferenceStore::instance();
  const std::optional<WindowGeometry::Placement> saved = store ? WindowGeometry::read(*store) : std::nullopt;
  const QList<QRect> screens = WindowGeometry::availableScreens();
  const QRect geometry = WindowGeometry::place(saved, screens, screens.isEmpty() ? QRect() : screens.first());
  QVariantMap initial{{QStringLiteral("x"), geometry.x()},
                      {QStringLiteral("y"), geometry.y()},
                      {QStringLiteral("width"), geometry.width()},
                      {QStringLiteral("height"), geometry.height()},
                      {QStringLiteral("minimumWidth"), WindowGeometry::kMinimumSize.width()},
                      {QStringLiteral("minimumHeight"), WindowGeometry::kMinimumSize.height()}};
  engine.setInitialProperties(initial);

  engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Virel/app/Main.qml")));
  QQuickWindow *window = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(engine.rootObjects().first());
  if (!window) {
    delete host;
    return nullptr;
  }
  host->setParent(window);
  host->setWindow(window);
  if (saved && saved->maximized) window->showMaximized();
  new WindowGeometryKeeper(window, store, window);
  // A minimised or hidden window draws nothing: the views stop following the position.
  QObject::connect(window, &QWindow::visibilityChanged, &root, [&root](QWindow::Visibility visibility) {
    if (PlayerService *player = root.player())
      player->setViewsShown(visibility != QWindow::Minimized && visibility != QWindow::Hidden);
  });
  return window;
}

}  // namespace AppWindow
