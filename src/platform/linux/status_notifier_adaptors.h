/*
 * Declares the D-Bus side of the tray icon, one adaptor for the item and one for its menu. Qt
 * builds the bus interfaces from these declarations, so the names and types of properties, slots
 * and signals are the protocol itself, and renaming one breaks the hosts that use it. Fixed
 * answers stand inline; the others are fetched from the tray or the menu.
 */
#pragma once

#include "platform/linux/status_notifier_types.h"

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QStringList>

class StatusNotifierTray;
class StatusNotifierMenu;

// org.kde.StatusNotifierItem: the icon, its tool tip and its clicks.
class StatusNotifierItemAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
  Q_PROPERTY(QString Category READ category)
  Q_PROPERTY(QString Id READ id)
  Q_PROPERTY(QString Title READ title)
  Q_PROPERTY(QString Status READ status)
  Q_PROPERTY(int WindowId READ windowId)
  Q_PROPERTY(QString IconName READ iconName)
  Q_PROPERTY(SniPixmaps IconPixmap READ iconPixmap)
  Q_PROPERTY(QString OverlayIconName READ emptyName)
  Q_PROPERTY(SniPixmaps OverlayIconPixmap READ noPixmaps)
  Q_PROPERTY(QString AttentionIconName READ emptyName)
  Q_PROPERTY(SniPixmaps AttentionIconPixmap READ noPixmaps)
  Q_PROPERTY(QString AttentionMovieName READ emptyName)
  Q_PROPERTY(QString IconThemePath READ emptyName)
  Q_PROPERTY(SniToolTip ToolTip READ toolTip)
  Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
  Q_PROPERTY(QDBusObjectPath Menu READ menu)

 public:
  // The tray becomes the parent, which is how exporting the tray finds this adaptor.
  explicit StatusNotifierItemAdaptor(StatusNotifierTray *tray);

  QString category() const { return QStringLiteral("ApplicationStatus"); }
  QString id() const { return QStringLiteral("virel-music"); }
  QString title() const { return QStringLiteral("Virel Music"); }
  // Fixed, so the item asks to be shown for as long as it is registered; hosts may hide a
  // "Passive" one.
  QString status() const { return QStringLiteral("Active"); }
  int windowId() const { return 0; }
  QString iconName() const;
  SniPixmaps iconPixmap() const;
  // Shared by the four name and path properties this item has no value for, so that a host reading
  // them gets an answer and not an error.
  QString emptyName() const { return QString(); }
  SniPixmaps noPixmaps() const { return {}; }
  SniToolTip toolTip() const;
  // False makes a plain click arrive as Activate; with true the host would open the menu instead.
  bool itemIsMenu() const { return false; }
  QDBusObjectPath menu() const;

 public slots:
  void Activate(int x, int y);
  void SecondaryActivate(int x, int y);
  void ContextMenu(int x, int y);
  void Scroll(int delta, const QString &orientation);

 signals:
  // Apart from NewStatus these carry no value: the host reads the property again, so the new value
  // must be in place before the signal is sent.
  void NewTitle();
  void NewIcon();
  void NewAttentionIcon();
  void NewOverlayIcon();
  void NewToolTip();
  void NewStatus(const QString &status);

 private:
  // Not owned: the tray is this adaptor's parent and outlives it.
  StatusNotifierTray *m_tray;
};

// com.canonical.dbusmenu: the icon's menu, a flat list of entries below the root (id 0).
class DBusMenuAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
  Q_PROPERTY(uint Version READ version)
  Q_PROPERTY(QString TextDirection READ textDirection)
  Q_PROPERTY(QString Status READ status)
  Q_PROPERTY(QStringList IconThemePath READ iconThemePath)

 public:
  explicit DBusMenuAdaptor(StatusNotifierMenu *menu);

  // The version of the menu protocol, not of the program.
  uint version() const { return 3; }
  QString textDirection() const { return QStringLiteral("ltr"); }
  QString status() const { return QStringLiteral("normal"); }
  QStringList iconThemePath() const { return {}; }

 public slots:
  // Qt puts the return value first in the reply and reference parameters after it, which gives the
  // protocol's order: revision, then layout.
  uint GetLayout(int parentId, int recursionDepth, const QStringList &propertyNames, DBusMenuLayout &layout);
  DBusMenuItemPropertiesList GetGroupProperties(const QList<int> &ids, const QStringList &propertyNames);
  QDBusVariant GetProperty(int id, const QString &name);
  void Event(int id, const QString &eventId, const QDBusVariant &data, uint timestamp);
  QList<int> EventGroup(const DBusMenuEventList &events);
  bool AboutToShow(int id);
  QList<int> AboutToShowGroup(const QList<int> &ids, QList<int> &idErrors);

 signals:
  void ItemsPropertiesUpdated(const DBusMenuItemPropertiesList &updated, const DBusMenuItemPropertiesList &removed);
  // `parent` is the entry whose children changed; 0 stands for the whole menu.
  void LayoutUpdated(uint revision, int parent);
  void ItemActivationRequested(int id, uint timestamp);

 private:
  StatusNotifierMenu *m_menu;
};
