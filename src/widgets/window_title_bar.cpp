#include "widgets/window_title_bar.h"

#include "foundation/guarded.h"
#include "platform/window_channel.h"

#include <QGuiApplication>
#include <QPointer>

WindowTitleBarController::WindowTitleBarController(QObject *parent)
    : WindowTitleBarController(&WindowChannel::instance(), parent) {}

WindowTitleBarController::WindowTitleBarController(WindowChannel *channel, QObject *parent)
    : QObject(parent), m_channel(channel) {
  // The host says when the window's state changed (a maximise, a restore by a drag, the
  // system's or the keyboard's own change) and a new host may hold another state.
  connect(m_channel, &WindowChannel::stateChanged, this, &WindowTitleBarController::refreshState);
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
    QVariant reply = co_await m_channel->invokeMethod(QStringLiteral("isMaximized"));
    answer = reply;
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

void WindowTitleBarController::send(const QString &method, const QVariant &argument) {
  // Not awaited by the caller; a failure (no host) is written to the crash log.
  auto call = [](WindowChannel *channel, QString name, QVariant value) -> QCoro::Task<> {
    QVariant answer = co_await channel->invokeMethod(name, value);
    Q_UNUSED(answer);
  };
  Guarded::run(call(m_channel, method, argument), QStringLiteral("WindowTitleBar -> ") + method);
}

void WindowTitleBarController::startResize(int edges) { send(QStringLiteral("startResize"), edges); }

void WindowTitleBarController::minimize() { send(QStringLiteral("minimize")); }

void WindowTitleBarController::maximize() {
  send(QStringLiteral("maximize"));
  refreshState();
}

void WindowTitleBarController::close() { send(QStringLiteral("close")); }

QCoro::Task<> WindowTitleBarController::startDragAsync() {
  QPointer<WindowTitleBarController> self(this);
  QVariant answer = co_await m_channel->invokeMethod(QStringLiteral("startDrag"));
  Q_UNUSED(answer);
  if (self) co_await refreshStateAsync();
}

void WindowTitleBarController::startDrag() {
  Guarded::run(startDragAsync(), QStringLiteral("WindowTitleBar -> startDrag"));
}
