/*
 * Answers the D-Bus calls for the tray icon and its menu by passing them to StatusNotifierTray and
 * StatusNotifierMenu, which hold the data. Clicks on the icon become the tray's activated signal;
 * "clicked" events go to the menu's clicked(), which decides whether the choice counts.
 */
#include "platform/linux/status_notifier_adaptors.h"

#include "platform/linux/status_notifier_tray.h"

StatusNotifierItemAdaptor::StatusNotifierItemAdaptor(StatusNotifierTray *tray)
    : QDBusAbstractAdaptor(tray), m_tray(tray) {}

QString StatusNotifierItemAdaptor::iconName() const { return QLatin1String(StatusNotifierTray::kIconName); }
SniPixmaps StatusNotifierItemAdaptor::iconPixmap() const { return m_tray->iconPixmaps(); }
SniToolTip StatusNotifierItemAdaptor::toolTip() const { return m_tray->toolTip(); }
QDBusObjectPath StatusNotifierItemAdaptor::menu() const {
  return QDBusObjectPath(QLatin1String(StatusNotifierTray::kMenuPath));
}

void StatusNotifierItemAdaptor::Activate(int, int) { emit m_tray->activated(); }

// A middle click: the same as a click, as most trays offer.
void StatusNotifierItemAdaptor::SecondaryActivate(int, int) { emit m_tray->activated(); }

// The host shows the menu itself (from /MenuBar); nothing to draw here.
void StatusNotifierItemAdaptor::ContextMenu(int, int) {}

void StatusNotifierItemAdaptor::Scroll(int, const QString &) {}

DBusMenuAdaptor::DBusMenuAdaptor(StatusNotifierMenu *menu) : QDBusAbstractAdaptor(menu), m_menu(menu) {}

// Depth and property names are ignored: the menu is one level deep, so the whole layout goes out,
// with the revision it belongs to.
uint DBusMenuAdaptor::GetLayout(int parentId, int, const QStringList &, DBusMenuLayout &layout) {
  layout = m_menu->layout(parentId);
  return m_menu->revision();
}

// Unknown ids are skipped, so the answer can be shorter than the request.
DBusMenuItemPropertiesList DBusMenuAdaptor::GetGroupProperties(const QList<int> &ids, const QStringList &) {
  DBusMenuItemPropertiesList items;
  for (const int id : ids)
    if (m_menu->has(id)) items.append({id, m_menu->propertiesOf(id)});
  return items;
}

QDBusVariant DBusMenuAdaptor::GetProperty(int id, const QString &name) {
  return QDBusVariant(m_menu->propertiesOf(id).value(name));
}

void DBusMenuAdaptor::Event(int id, const QString &eventId, const QDBusVariant &, uint) {
  if (eventId == u"clicked") m_menu->clicked(id);
}

// Each id is looked up just before its event is handled, since an earlier click may have changed
// the menu.
QList<int> DBusMenuAdaptor::EventGroup(const DBusMenuEventList &events) {
  QList<int> unknown;
  for (const DBusMenuEvent &event : events) {
    if (!m_menu->has(event.id))
      unknown.append(event.id);
    else if (event.eventId == u"clicked")
      m_menu->clicked(event.id);
  }
  return unknown;
}

// False tells the host that the layout it has is still good.
bool DBusMenuAdaptor::AboutToShow(int) { return false; }

QList<int> DBusMenuAdaptor::AboutToShowGroup(const QList<int> &ids, QList<int> &idErrors) {
  for (const int id : ids)
    if (!m_menu->has(id)) idErrors.append(id);
  return {};
}
