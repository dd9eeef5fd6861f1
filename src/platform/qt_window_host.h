#pragma once

#include "platform/window_host.h"

#include <QPointer>
#include <QWindow>

// The window host on Qt's own window API: a frameless window minimised, maximised, restored,
// closed and moved by the system (startSystemMove).
class QtWindowHost : public WindowHost {
 public:
  explicit QtWindowHost(QWindow *window) : m_window(window) {}
  void setWindow(QWindow *window) { m_window = window; }

  QCoro::Task<QVariant> handle(const QString &method) override;

 private:
  QPointer<QWindow> m_window;
};
