#pragma once

#include "platform/window_host.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <qcoro/qcorotask.h>

// The method channel "virel/window": callers send a method name (with an optional argument)
// and await the host's answer. Requests reach the host in the order they were sent. With no
// host registered every call fails with a ChannelError. stateChanged() is said when the host
// reports a change of the window's state and when a host is registered or replaced.
class WindowChannel : public QObject {
  Q_OBJECT

 public:
  static constexpr const char *kName = "virel/window";

  // The one channel of the process.
  static WindowChannel &instance();

  // Registers the host that answers the channel (not owned; nullptr unregisters; a host that
  // is destroyed unregisters itself).
  void setHost(WindowHost *host);
  WindowHost *host() const { return m_host; }

  QCoro::Task<QVariant> invokeMethod(const QString &method, const QVariant &argument = {});

 signals:
  void stateChanged();

 private:
  QPointer<WindowHost> m_host;
};
