#pragma once

#include "platform/window_host.h"

#include <QString>
#include <QVariant>

#include <qcoro/qcorotask.h>

// The method channel "virel/window": callers send a method name and await the host's answer.
// Requests reach the host in the order they were sent. With no host registered every call
// fails with a ChannelError.
class WindowChannel {
 public:
  static constexpr const char *kName = "virel/window";

  // The one channel of the process.
  static WindowChannel &instance();

  // Registers the host that answers the channel (not owned; nullptr unregisters).
  void setHost(WindowHost *host) { m_host = host; }
  WindowHost *host() const { return m_host; }

  QCoro::Task<QVariant> invokeMethod(const QString &method);

 private:
  WindowHost *m_host = nullptr;
};
