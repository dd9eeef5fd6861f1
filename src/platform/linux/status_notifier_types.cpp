/*
 * Turns the tray item's and its menu's values into D-Bus structures and back. Each pair of
 * operators streams the same fields in the same order, and QtDBus derives a type's signature from
 * what its writer streams, so a reordered or retyped field changes the signature the other side
 * sees. Nothing here can be sent or received as these types until registerTypes() has run.
 */
#include "platform/linux/status_notifier_types.h"

#include <QDBusMetaType>

QDBusArgument &operator<<(QDBusArgument &argument, const SniPixmap &pixmap) {
  argument.beginStructure();
  argument << pixmap.width << pixmap.height << pixmap.bytes;
  argument.endStructure();
  return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, SniPixmap &pixmap) {
  argument.beginStructure();
  argument >> pixmap.width >> pixmap.height >> pixmap.bytes;
  argument.endStructure();
  return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const SniToolTip &tip) {
  argument.beginStructure();
  // The pictures go through QtDBus's list operator, which calls the SniPixmap writer for each one.
  argument << tip.iconName << tip.pixmaps << tip.title << tip.text;
  argument.endStructure();
  return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, SniToolTip &tip) {
  argument.beginStructure();
  argument >> tip.iconName >> tip.pixmaps >> tip.title >> tip.text;
  argument.endStructure();
  return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const DBusMenuLayout &layout) {
  argument.beginStructure();
  argument << layout.id << layout.properties;
  // A D-Bus signature cannot contain itself, so children travel as variants. The element type is
  // named up front because an entry without children must still write a typed, empty array.
  argument.beginArray(QMetaType::fromType<QDBusVariant>());
  for (const DBusMenuLayout &child : layout.children) argument << QDBusVariant(QVariant::fromValue(child));
  argument.endArray();
  argument.endStructure();
  return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, DBusMenuLayout &layout) {
  argument.beginStructure();
  argument >> layout.id >> layout.properties;
  // Children are appended below, so a reused layout would otherwise keep its old ones.
  layout.children.clear();
  argument.beginArray();
  while (!argument.atEnd()) {
    QDBusVariant child;
    argument >> child;
    DBusMenuLayout entry;
    const QVariant value = child.variant();
    // A structure off the bus arrives in its variant still undecoded, and reading it calls this
    // operator again, one level deeper per submenu; a variant already holding a layout is just
    // copied out.
    if (value.canConvert<QDBusArgument>())
      value.value<QDBusArgument>() >> entry;
    else
      entry = value.value<DBusMenuLayout>();
    layout.children.append(entry);
  }
  argument.endArray();
  argument.endStructure();
  return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const DBusMenuItemProperties &item) {
  argument.beginStructure();
  argument << item.id << item.properties;
  argument.endStructure();
  return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, DBusMenuItemProperties &item) {
  argument.beginStructure();
  argument >> item.id >> item.properties;
  argument.endStructure();
  return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const DBusMenuEvent &event) {
  argument.beginStructure();
  // The data stays wrapped in a QDBusVariant so that it is written as a variant, whatever type it
  // holds.
  argument << event.id << event.eventId << event.data << event.timestamp;
  argument.endStructure();
  return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, DBusMenuEvent &event) {
  argument.beginStructure();
  argument >> event.id >> event.eventId >> event.data >> event.timestamp;
  argument.endStructure();
  return argument;
}

void StatusNotifierTypes::registerTypes() {
  // The static's initialiser runs on the first call only, even with several threads calling; later
  // calls do nothing.
  static const bool registered = [] {
    qDBusRegisterMetaType<SniPixmap>();
    qDBusRegisterMetaType<SniPixmaps>();
    qDBusRegisterMetaType<SniToolTip>();
    qDBusRegisterMetaType<DBusMenuLayout>();
    qDBusRegisterMetaType<DBusMenuItemProperties>();
    qDBusRegisterMetaType<DBusMenuItemPropertiesList>();
    qDBusRegisterMetaType<DBusMenuEvent>();
    qDBusRegisterMetaType<DBusMenuEventList>();
    return true;
  }();
  Q_UNUSED(registered);
}
