#include "widgets/window_title_bar.h"

#include "foundation/guarded.h"
#include "platform/window_channel.h"

#include <QGuiApplication>
#include <QPointer>

WindowTitleBarController::WindowTitleBarController(QObject *parent)
    : WindowTitleBarController(&WindowChannel::instance(), parent) {}

WindowTitleBarController::WindowTitleBarController(WindowChannel *channel, QObject *parent)
    : QObject(parent), m_channel(channel) {
  // Coming back to the foreground (e.g. restored from the task bar) may have changed the state.
  if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
    connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
      if (state == Qt::ApplicationActive) refreshState();
    });
  }
}

QCoro::Task<> WindowTitleBarController::refreshStateAsync() {
  QPointer<WindowTitleBarController> self(this);
  QVariant answer;
  try {
    answer = co_await m_channel->invokeMethod(QStringLiteral("isMaximized"));
  } catch (...) {
    co_return;  // no host, or an error reply: keep the flag
  }
  if (!self || answer.typeId() != QMetaType::Bool) co_return;
  if (answer.toBool() != m_maximized) {
    m_maximized = answer.toBool();
    emit maximizedChanged();
  }
}

void WindowTitleBarController::refreshState() {
  Guarded::run(refreshStateAsync(), QStringLiteral("WindowTitleBar -> refreshState"));
}

void WindowTitleBarController::send(const QString &method) {
  // Not awaited by the caller; a failure (no host) is written to the crash log.
  Guarded::run(
      [](WindowChannel *channel, QString name) -> QCoro::Task<> { co_await channel->invokeMethod(name); }(m_channel,
                                                                                                          method),
      QStringLiteral("WindowTitleBar -> ") + method);
}

void WindowTitleBarController::minimize() { send(QStringLiteral("minimize")); }

void WindowTitleBarController::maximize() {
  send(QStringLiteral("maximize"));
  refreshState();
}

void WindowTitleBarController::close() { send(QStringLiteral("close")); }

QCoro::Task<> WindowTitleBarController::startDragAsync() {
  QPointer<WindowTitleBarController> self(this);
  co_await m_channel->invokeMethod(QStringLiteral("startDrag"));
  if (self) co_await refreshStateAsync();
}

void WindowTitleBarController::startDrag() {
  Guarded::run(startDragAsync(), QStringLiteral("WindowTitleBar -> startDrag"));
}
