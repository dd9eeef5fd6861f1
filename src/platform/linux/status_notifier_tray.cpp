/*
 * Puts a tray icon with a menu on D-Bus and tracks whether a tray shows it. start() exports both
 * objects and begins a chain of background calls: requestName() asks for a bus name,
 * registerWithWatcher() hands it to the watcher service, and readHost() asks whether a host is
 * there. The chain is entered again at registerWithWatcher() when the watcher appears, and at
 * readHost() when a host comes or goes. Each path ends in setHostPresent(), which reports changes.
 */
#include "platform/linux/status_notifier_tray.h"

#include <algorithm>

#include "foundation/log.h"
#include "platform/linux/status_notifier_adaptors.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QImage>
#include <QPainter>
#include <QtEndian>

namespace {

const QString kBusService = QStringLiteral("org.freedesktop.DBus");
const QString kBusPath = QStringLiteral("/org/freedesktop/DBus");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// The icon for a tray without the installed icon theme: a note on an accent disc, in the
// item's pixel form (ARGB32, big-endian).
SniPixmap drawnIcon(int size) {
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  {
    // The painter has its own block so that it is finished with the image before the pixels are
    // read.
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x1D, 0xB9, 0x54));
    painter.drawEllipse(QRectF(0, 0, size, size));
    painter.setBrush(Qt::white);
    // The note is laid out on a grid of 16 units: at size 22 a unit is 1.375 pixels, so the head,
    // 4 units wide, takes 5.5.
    const qreal u = size / 16.0;
    painter.drawEllipse(QRectF(4 * u, 9.5 * u, 4 * u, 3.2 * u));
    painter.drawRect(QRectF(7 * u, 3.5 * u, 1.3 * u, 7.5 * u));
    painter.drawRect(QRectF(7 * u, 3.5 * u, 4.5 * u, 1.6 * u));
  }
  // Four bytes a pixel, 1936 for size 22. The loop below writes every one, so they need no initial
  // value.
  SniPixmap pixmap{size, size, QByteArray(size * size * 4, Qt::Uninitialized)};
  auto *out = reinterpret_cast<uchar *>(pixmap.bytes.data());
  for (int y = 0; y < size; ++y) {
    const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
    // Puts alpha first on any machine: the disc's 0xFF1DB954 goes out as the bytes FF 1D B9 54.
    for (int x = 0; x < size; ++x, out += 4) qToBigEndian<quint32>(line[x], out);
  }
  return pixmap;
}

QVariantMap entryProperties(const TrayMenuEntry &entry) {
  return {{QStringLiteral("label"), entry.label},
          {QStringLiteral("enabled"), entry.enabled},
          {QStringLiteral("visible"), true}};
}

}  // namespace

StatusNotifierMenu::StatusNotifierMenu(QObject *parent) : QObject(parent), m_adaptor(new DBusMenuAdaptor(this)) {}

// An equal list leaves the revision alone, so the host is not made to read the menu again.
void StatusNotifierMenu::setEntries(const QList<TrayMenuEntry> &entries) {
  if (entries == m_entries) return;
  m_entries = entries;
  // The entries are already replaced and the revision raised when the signal goes out, so a
  // GetLayout in answer to it gets the matching pair.
  emit m_adaptor->LayoutUpdated(++m_revision, 0);
}

// The separator counts as present from two entries on, the same condition under which layout()
// adds it. Change both together.
bool StatusNotifierMenu::has(int id) const {
  if (id == 0 || (id == kSeparatorId && m_entries.size() > 1)) return true;
  return std::any_of(m_entries.begin(), m_entries.end(), [id](const TrayMenuEntry &e) { return e.id == id; });
}

// The root and the separator are looked up first, so no entry may use 0 or kSeparatorId as its id.
// An unknown id gives an empty map.
QVariantMap StatusNotifierMenu::propertiesOf(int id) const {
  if (id == 0) return {{QStringLiteral("children-display"), QStringLiteral("submenu")}};
  if (id == kSeparatorId) return {{QStringLiteral("type"), QStringLiteral("separator")}};
  for (const TrayMenuEntry &entry : m_entries)
    if (entry.id == id) return entryProperties(entry);
  return {};
}

DBusMenuLayout StatusNotifierMenu::layout(int parentId) const {
  DBusMenuLayout layout{parentId, propertiesOf(parentId), {}};
  if (parentId != 0) return layout;  // the entries have none below them
  // Entries A, B, C become A, B, separator, C. A single entry gets no line, because i is 0 there.
  for (qsizetype i = 0; i < m_entries.size(); ++i) {
    // A line before the last entry (quitting stands apart).
    if (i > 0 && i == m_entries.size() - 1) layout.children.append({kSeparatorId, propertiesOf(kSeparatorId), {}});
    layout.children.append({m_entries[i].id, entryProperties(m_entries[i]), {}});
  }
  return layout;
}

// The root, the separator, and unknown or disabled ids match no enabled entry, so nothing is
// emitted for them, even if a host sends the click.
void StatusNotifierMenu::clicked(int id) {
  // Told after the look through the entries: what the choice does may change them.
  const bool enabled = std::any_of(m_entries.cbegin(), m_entries.cend(),
                                   [id](const TrayMenuEntry &entry) { return entry.id == id && entry.enabled; });
  if (enabled) emit chosen(id);
}

StatusNotifierTray::StatusNotifierTray(QDBusConnection bus, QObject *parent)
    : TrayIcon(parent), m_bus(std::move(bus)), m_adaptor(new StatusNotifierItemAdaptor(this)),
      m_menu(new StatusNotifierMenu(this)), m_pixmaps{drawnIcon(22), drawnIcon(44)} {
  connect(m_menu, &StatusNotifierMenu::chosen, this, &TrayIcon::menuEntryChosen);
  m_toolTip.iconName = QLatin1String(kIconName);
}

StatusNotifierTray::~StatusNotifierTray() {
  if (!m_started) return;
  m_bus.unregisterObject(QLatin1String(kItemPath));
  m_bus.unregisterObject(QLatin1String(kMenuPath));
  // Without a granted name m_serviceName may hold the connection's own name, which cannot be
  // released.
  if (m_nameOwned) {
    // The watcher forgets the item when the name goes; nobody waits for the answer.
    QDBusMessage release = QDBusMessage::createMethodCall(kBusService, kBusPath, kBusService, QStringLiteral("ReleaseName"));
    release << m_serviceName;
    m_bus.call(release, QDBus::NoBlock);
  }
}

bool StatusNotifierTray::start() {
  if (m_started) return true;
  if (!m_bus.isConnected()) return false;
  // The bus has to know the item's and menu's own types before objects that use them are exported.
  StatusNotifierTypes::registerTypes();
  if (!m_bus.registerObject(QLatin1String(kItemPath), this, QDBusConnection::ExportAdaptors)) return false;
  if (!m_bus.registerObject(QLatin1String(kMenuPath), m_menu, QDBusConnection::ExportAdaptors)) {
    // Taken back so that a failed start() leaves nothing exported and can be repeated.
    m_bus.unregisterObject(QLatin1String(kItemPath));
    return false;
  }
  m_started = true;
  // The process id keeps the names of two running copies apart; for process 4242 it is
  // "org.kde.StatusNotifierItem-4242-1".
  m_serviceName = QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(QCoreApplication::applicationPid());

  // The watcher may come later (a desktop's tray starting after the program) or go and come
  // back (a restarted panel): the item registers each time it comes.
  m_watcher = new QDBusServiceWatcher(QLatin1String(kWatcherService), m_bus,
                                      QDBusServiceWatcher::WatchForRegistration |
                                          QDBusServiceWatcher::WatchForUnregistration,
                                      this);
  connect(m_watcher, &QDBusServiceWatcher::serviceRegistered, this, &StatusNotifierTray::registerWithWatcher);
  connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] { setHostPresent(false); });
  // Both signals merely prompt a fresh read, since one host may go while another stays. readHost()
  // is connected by its name as text, so a rename must be made here too.
  for (const char *signal : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"})
    m_bus.connect(QLatin1String(kWatcherService), QLatin1String(kWatcherPath), QLatin1String(kWatcherInterface),
                  QLatin1String(signal), this, SLOT(readHost()));
  requestName();
  // True means that the item is exported, not that it is visible; that is learned later through
  // hostPresentChanged.
  return true;
}

// Sent as a message of its own, because registerService() would wait for the bus to answer.
void StatusNotifierTray::requestName() {
  QDBusMessage request = QDBusMessage::createMethodCall(kBusService, kBusPath, kBusService, QStringLiteral("RequestName"));
  request << m_serviceName << uint(4);  // DBUS_NAME_FLAG_DO_NOT_QUEUE
  auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(request), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *done) {
    done->deleteLater();
    const QDBusPendingReply<uint> reply = *done;
    // 1: the primary owner now. Otherwise the item goes under the connection's own name.
    m_nameOwned = !reply.isError() && reply.value() == 1;
    // The connection's own name still leads callers to the same exported objects, so the item can
    // work without the name it asked for.
    if (!m_nameOwned) m_serviceName = m_bus.baseService();
    registerWithWatcher();
  });
}

void StatusNotifierTray::registerWithWatcher() {
  if (!m_started || m_serviceName.isEmpty()) return;
  QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kWatcherService), QLatin1String(kWatcherPath),
                                                     QLatin1String(kWatcherInterface),
                                                     QStringLiteral("RegisterStatusNotifierItem"));
  call << m_serviceName;
  call.setAutoStartService(false);
  auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *done) {
    done->deleteLater();
    if (done->isError()) {
      qCDebug(lcUi, "no tray: %s", qPrintable(done->error().name()));
      setHostPresent(false);
      return;
    }
    // A watcher can accept the item while no host is there to draw it, so success here is not yet
    // a visible icon.
    readHost();
  });
}

void StatusNotifierTray::readHost() {
  QDBusMessage get = QDBusMessage::createMethodCall(QLatin1String(kWatcherService), QLatin1String(kWatcherPath),
                                                    kProperties, QStringLiteral("Get"));
  get << QLatin1String(kWatcherInterface) << QStringLiteral("IsStatusNotifierHostRegistered");
  get.setAutoStartService(false);
  auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(get), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *done) {
    done->deleteLater();
    const QDBusPendingReply<QDBusVariant> reply = *done;
    // The property arrives wrapped in a D-Bus variant and is unwrapped first. A failed call counts
    // as no host.
    setHostPresent(!reply.isError() && reply.value().variant().toBool());
  });
}

// A failed registration, a host read and the watcher's exit all lead here, so repeats are normal
// and only a change is reported. The new value is stored before the signal, so receivers already
// see it.
void StatusNotifierTray::setHostPresent(bool present) {
  if (std::exchange(m_hostPresent, present) == present) return;
  qCDebug(lcUi, present ? "a tray shows the icon" : "no tray shows the icon");
  emit hostPresentChanged(present);
}

// The signal carries no text, so both fields are set before it. Before start() they are just kept
// for the first read.
void StatusNotifierTray::setToolTip(const QString &title, const QString &text) {
  if (m_toolTip.title == title && m_toolTip.text == text) return;
  m_toolTip.title = title;
  m_toolTip.text = text;
  if (m_started) emit m_adaptor->NewToolTip();
}

void StatusNotifierTray::setMenu(const QList<TrayMenuEntry> &entries) { m_menu->setEntries(entries); }
