#include "app/renderer_choice.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>

// Asked only where the toolkit itself speaks X11 and the X protocol library is there.
#if defined(VIREL_HAVE_XCB) && defined(QT_FEATURE_xcb) && QT_FEATURE_xcb > 0
#define VIREL_ASK_X11 1
#include <xcb/xcb.h>
#endif

namespace RendererChoice {

namespace {

bool isSet(const QProcessEnvironment &environment, const QString &name) {
  const QString value = environment.value(name).trimmed();
  return !value.isEmpty() && value != u"0" && value.compare(u"false", Qt::CaseInsensitive) != 0;
}

}  // namespace

bool useCpuRenderer(const QProcessEnvironment &environment, const QString &platform,
                    std::optional<bool> directRendering) {
  // The user's own choice of renderer stands.
  if (!environment.value(QStringLiteral("QT_QUICK_BACKEND")).isEmpty() ||
      !environment.value(QStringLiteral("QSG_RHI_BACKEND")).isEmpty())
    return false;
  // Only a real desktop display is judged; elsewhere the toolkit's default stands.
  if (platform != u"xcb") return false;
  // OpenGL told to draw in software.
  if (isSet(environment, QStringLiteral("LIBGL_ALWAYS_SOFTWARE"))) return true;
  static const QStringList softwareDrivers = {QStringLiteral("llvmpipe"), QStringLiteral("softpipe"),
                                              QStringLiteral("swr")};
  if (softwareDrivers.contains(environment.value(QStringLiteral("GALLIUM_DRIVER")).trimmed().toLower())) return true;
  // A display server without direct rendering leaves OpenGL only its software rasteriser.
  return directRendering.has_value() && !*directRendering;
}

std::optional<bool> x11DirectRendering() {
#ifdef VIREL_ASK_X11
  auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
  if (!connection) return std::nullopt;
  bool any = false;
  for (const char *name : {"DRI3", "DRI2"}) {
    const xcb_query_extension_cookie_t cookie = xcb_query_extension(connection, uint16_t(qstrlen(name)), name);
    if (xcb_query_extension_reply_t *reply = xcb_query_extension_reply(connection, cookie, nullptr)) {
      any = any || reply->present;
      free(reply);
    }
  }
  return any;
#else
  return std::nullopt;
#endif
}

void applyBeforeFirstWindow() {
  const QString platform = QGuiApplication::platformName();
  if (useCpuRenderer(QProcessEnvironment::systemEnvironment(), platform,
                     platform == u"xcb" ? x11DirectRendering() : std::nullopt))
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

}  // namespace RendererChoice
