/*
 * Sends song notices as asynchronous Notify calls, one at a time. show() sends at once or, while a
 * call is unanswered, parks the notice in m_waiting; the reply handler in send() keeps the
 * returned id and sends what was parked. The id from one reply goes into the next call, so two
 * calls must not overlap.
 */
#include "platform/linux/freedesktop_notifier.h"

#include "foundation/log.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QUrl>
#include <QVariantMap>

FreedesktopNotifier::FreedesktopNotifier(QDBusConnection bus, QObject *parent)
    : DesktopNotifier(parent), m_bus(std::move(bus)) {}

void FreedesktopNotifier::show(const SongNotice &notice) {
  if (!m_bus.isConnected()) return;
  if (m_sending) {
    m_waiting = notice;  // sent once the id to replace is known
    return;
  }
  send(notice);
}

void FreedesktopNotifier::send(const SongNotice &notice) {
  QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                                     QLatin1String(kService), QStringLiteral("Notify"));
  QVariantMap hints;
  hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("org.virel.VirelMusic"));
  hints.insert(QStringLiteral("category"), QStringLiteral("x-virel.song"));
  if (!notice.imagePath.isEmpty())
    hints.insert(QStringLiteral("image-path"), QUrl::fromLocalFile(notice.imagePath).toString(QUrl::FullyEncoded));
  // Id 0 in the first call replaces nothing; the final -1 leaves the display time to the service.
  call << QStringLiteral("Virel Music") << m_lastId << QString() << notice.summary << notice.body << QStringList()
       << hints << int(-1);
  // No service is started for this: a desktop without notifications simply shows none.
  call.setAutoStartService(false);
  m_sending = true;
  auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *done) {
    done->deleteLater();
    const QDBusPendingReply<uint> reply = *done;
    // Cleared before the parked notice goes out, because send() sets it again. After an error
    // m_lastId keeps the last id received.
    m_sending = false;
    if (reply.isError())
      qCDebug(lcUi, "no notification shown: %s", qPrintable(reply.error().name()));
    else
      m_lastId = reply.value();
    if (m_waiting) send(*std::exchange(m_waiting, std::nullopt));
  });
}
