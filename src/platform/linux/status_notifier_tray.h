#pragma once

#include "platform/linux/status_notifier_types.h"
#include "platform/tray_icon.h"

#include <QDBusConnection>
#include <QString>

class StatusNotifierItemAdaptor;
class DBusMenuAdaptor;
class QDBusServiceWatcher;

// The tray icon's menu object, at /MenuBar: the entries under the root, laid out for the host.
class StatusNotifierMenu : public QObject {
  Q_OBJECT

 public:
  // The id of the line drawn before the last entry.
  static constexpr int kSeparatorId = 1000;

  explicit StatusNotifierMenu(QObject *parent);

  // Replaces the entries; the host is told the layout changed when it did.
  void setEntries(const QList<TrayMenuEntry> &entries);
  const QList<TrayMenuEntry> &entries() const { return m_entries; }
  uint revision() const { return m_revision; }
  // The layout from `parentId` (the root or one entry); the entries' properties.
  DBusMenuLayout layout(int parentId) const;
  // An entry's properties (empty for an id the menu does not have).
  QVariantMap propertiesOf(int id) const;
  bool has(int id) const;
  // The host says an entry was clicked.
  void clicked(int id);

 signals:
  void chosen(int id);

 private:
  DBusMenuAdaptor *m_adaptor;
  QList<TrayMenuEntry> m_entries;
  uint m_revision = 1;
};

// The tray icon of Linux desktops: an org.kde.StatusNotifierItem at /StatusNotifierItem under
// the name org.kde.StatusNotifierItem-<pid>-1 on the session bus, with its menu over
// com.canonical.dbusmenu at /MenuBar. It registers with the StatusNotifierWatcher whenever one
// is on the bus and asks it whether a host (a tray that shows items) is registered; it follows
// the watcher's coming and going and its hosts' registrations. Every call to the bus is made
// without waiting for its answer.
class StatusNotifierTray : public TrayIcon {
  Q_OBJECT

 public:
  static constexpr const char *kItemPath = "/StatusNotifierItem";
  static constexpr const char *kMenuPath = "/MenuBar";
  static constexpr const char *kWatcherService = "org.kde.StatusNotifierWatcher";
  static constexpr const char *kWatcherPath = "/StatusNotifierWatcher";
  static constexpr const char *kWatcherInterface = "org.kde.StatusNotifierWatcher";
  static constexpr const char *kIconName = "org.virel.VirelMusic";

  explicit StatusNotifierTray(QDBusConnection bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);
  ~StatusNotifierTray() override;

  bool start() override;
  bool hostPresent() const override { return m_hostPresent; }
  void setToolTip(const QString &title, const QString &text) override;
  void setMenu(const QList<TrayMenuEntry> &entries) override;

  // The bus name the item is published under once start() ran.
  const QString &serviceName() const { return m_serviceName; }

  // Read by the adaptor.
  const SniToolTip &toolTip() const { return m_toolTip; }
  const SniPixmaps &iconPixmaps() const { return m_pixmaps; }

 private slots:
  // Asks the watcher whether a host is registered (also when it says a host came or went).
  void readHost();

 private:
  void requestName();
  void registerWithWatcher();
  void setHostPresent(bool present);

  QDBusConnection m_bus;
  StatusNotifierItemAdaptor *m_adaptor;
  StatusNotifierMenu *m_menu;
  QDBusServiceWatcher *m_watcher = nullptr;
  QString m_serviceName;
  bool m_started = false;
  bool m_nameOwned = false;
  bool m_hostPresent = false;
  SniToolTip m_toolTip;
  SniPixmaps m_pixmaps;
};
