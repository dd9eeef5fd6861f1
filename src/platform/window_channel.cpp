#include "platform/window_channel.h"

#include "foundation/errors.h"

WindowChannel &WindowChannel::instance() {
  static WindowChannel channel;
  return channel;
}

void WindowChannel::setHost(WindowHost *host) {
  if (m_host == host) return;
  if (m_host) disconnect(m_host, nullptr, this, nullptr);
  m_host = host;
  if (m_host) connect(m_host, &WindowHost::stateChanged, this, &WindowChannel::stateChanged);
  // A new host may see another state than the last one answered (or none answered yet).
  emit stateChanged();
}

QCoro::Task<QVariant> WindowChannel::invokeMethod(const QString &method, const QVariant &argument) {
  if (!m_host)
    throw ChannelError(QStringLiteral("No host answers method \"%1\" on channel %2").arg(method, QLatin1String(kName)));
  QPointer<WindowHost> host = m_host;
  QVariant answer = co_await host->handle(method, argument);
  co_return answer;
}
