#include "platform/qt_window_host.h"

#include "foundation/errors.h"

QCoro::Task<QVariant> QtWindowHost::handle(const QString &method) {
  if (!m_window) throw ChannelError(QStringLiteral("The window is gone"));
  QWindow *window = m_window;
  const bool maximized = window->windowStates().testFlag(Qt::WindowMaximized);
  if (method == QLatin1String("isMaximized")) co_return QVariant(maximized);
  if (method == QLatin1String("minimize")) {
    window->showMinimized();
  } else if (method == QLatin1String("maximize")) {
    if (maximized)
      window->showNormal();
    else
      window->showMaximized();
  } else if (method == QLatin1String("close")) {
    window->close();
  } else if (method == QLatin1String("startDrag")) {
    // Hands the press to the window manager; the move goes on there.
    window->startSystemMove();
  } else {
    throw ChannelError(QStringLiteral("Unknown window method \"%1\"").arg(method));
  }
  co_return QVariant();
}
