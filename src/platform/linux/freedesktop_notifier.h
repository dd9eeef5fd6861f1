#pragma once

#include "platform/desktop_notifier.h"

#include <QDBusConnection>

#include <optional>

// Notifications of Linux desktops: Notify of org.freedesktop.Notifications on the session bus,
// each call naming the id of the previous notice as the one it replaces. Calls are made
// without waiting; while one is on its way a newer notice waits for its answer (the id to
// replace) and only the newest is sent. No service on the bus: the call fails and nothing else
// happens.
class FreedesktopNotifier : public DesktopNotifier {
  Q_OBJECT

 public:
  static constexpr const char *kService = "org.freedesktop.Notifications";
  static constexpr const char *kPath = "/org/freedesktop/Notifications";

  explicit FreedesktopNotifier(QDBusConnection bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);

  void show(const SongNotice &notice) override;

  // The id the service gave the last notice; 0 before the first answer.
  uint lastId() const { return m_lastId; }

 private:
  void send(const SongNotice &notice);

  QDBusConnection m_bus;
  uint m_lastId = 0;
  bool m_sending = false;
  std::optional<SongNotice> m_waiting;  // the newest notice, while one is on its way
};
