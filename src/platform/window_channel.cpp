#include "platform/window_channel.h"

#include "foundation/errors.h"

WindowChannel &WindowChannel::instance() {
  static WindowChannel channel;
  return channel;
}

QCoro::Task<QVariant> WindowChannel::invokeMethod(const QString &method) {
  if (!m_host)
    throw ChannelError(QStringLiteral("No host answers method \"%1\" on channel %2").arg(method, QLatin1String(kName)));
  co_return co_await m_host->handle(method);
}
