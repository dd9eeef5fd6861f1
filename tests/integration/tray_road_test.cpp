// The tray icon and the song notifications, through the program's own window over the private
// session bus: a tray watcher and a notification service of this test's own (objects on
// connections of their own) record what the program sends, while real libmpv plays real files
// (null output). The icon registers, its menu has its entries and works, a click shows and
// hides the window, the tool tip follows the song; a new song is told while the window is not
// in front and not while it is, each notice replacing the one before; closing the window keeps
// the music playing in the tray when chosen (and the window comes back when the tray goes), and
// quits as always when not or when no tray is there to bring it back.

#include "app/desktop_tray.h"
#include "platform/linux/status_notifier_tray.h"
#include "platform/linux/status_notifier_types.h"
#include "services/preference_keys.h"
#include "services/preference_store.h"
#include "support/audio_fixtures.h"
#include "support/library_env.h"
#include "support/window_steps.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(VirelPlugin)

using namespace WindowSteps;

namespace {

const QString kWatcherService = QLatin1String(StatusNotifierTray::kWatcherService);
const QString kWatcherPath = QLatin1String(StatusNotifierTray::kWatcherPath);
const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString kMenuInterface = QStringLiteral("com.canonical.dbusmenu");

// A bus service of the test's own: a connection of its own holding `service`, with `object`
// at `path`; all gone again at the end.
class OwnService {
 public:
  OwnService(const QString &service, const QString &path, QObject *object)
      : m_name(QStringLiteral("test-") + service), m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_name)) {
    m_ok = m_connection.isConnected() &&
           m_connection.registerObject(path, object, QDBusConnection::ExportAllContents) &&
           m_connection.registerService(service);
    m_service = service;
  }
  ~OwnService() {
    m_connection.unregisterService(m_service);
    QDBusConnection::disconnectFromBus(m_name);
  }
  bool ok() const { return m_ok; }
  QDBusConnection &connection() { return m_connection; }

 private:
  QString m_name;
  QDBusConnection m_connection;
  QString m_service;
  bool m_ok = false;
};

// Whether the call being answered comes from this process's own session-bus connection (the
// program under test), not from another test's program on the same bus.
bool fromThisProgram(const QDBusContext &context) {
  return context.calledFromDBus() && context.message().service() == QDBusConnection::sessionBus().baseService();
}

// The tray's watcher: takes the items' registrations and says whether a host shows them.
class Watcher : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
  Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
  Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
  Q_PROPERTY(int ProtocolVersion READ protocolVersion)

 public:
  explicit Watcher(bool host) : m_host(host) {}
  bool hostRegistered() const { return m_host; }
  QStringList items() const { return m_items; }
  int protocolVersion() const { return 0; }
  void setHost(bool host) {
    m_host = host;
    if (host) emit StatusNotifierHostRegistered();
  }

  QStringList m_items;

 public slots:
  void RegisterStatusNotifierItem(const QString &service) {
    if (!fromThisProgram(*this)) return;
    m_items.append(service);
    emit StatusNotifierItemRegistered(service);
  }
  void RegisterStatusNotifierHost(const QString &) {}

 signals:
  void StatusNotifierItemRegistered(const QString &service);
  void StatusNotifierHostRegistered();

 private:
  bool m_host;
};

// The desktop's notification service: records each notice and answers a new id.
class Notifications : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  struct Notice {
    uint replaces;
    QString summary;
    QString body;
    QVariantMap hints;
    uint id;
  };
  QList<Notice> notices;

 public slots:
  uint Notify(const QString &, uint replacesId, const QString &, const QString &summary, const QString &body,
              const QStringList &, const QVariantMap &hints, int) {
    const uint id = replacesId != 0 ? replacesId : ++m_next;
    if (fromThisProgram(*this)) notices.append({replacesId, summary, body, hints, id});
    return id;
  }
  QStringList GetCapabilities() { return {QStringLiteral("body"), QStringLiteral("body-images")}; }
  void CloseNotification(uint) {}

 private:
  uint m_next = 40;
};

// The notification service on the bus for one test, recording what it is told.
struct NoticeService {
  Notifications service;
  OwnService owned{QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
                   &service};
  bool ok() const { return owned.ok(); }
};

// A call to the program's tray item from `bus`, answered while the event loop runs (the item
// lives in this thread).
QDBusMessage callItem(QDBusConnection &bus, const QString &service, const QString &path, const QString &interface,
                      const QString &method, const QVariantList &arguments = {}) {
  QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
  call.setArguments(arguments);
  return bus.call(call, QDBus::BlockWithGui, 10000);
}

// A property of the item, read through the bus.
QVariant itemProperty(QDBusConnection &bus, const QString &service, const QString &name) {
  const QDBusMessage reply =
      callItem(bus, service, QLatin1String(StatusNotifierTray::kItemPath), QStringLiteral("org.freedesktop.DBus.Properties"),
               QStringLiteral("Get"), {kItemInterface, name});
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
  return reply.arguments().first().value<QDBusVariant>().variant();
}

SniToolTip toolTipOf(QDBusConnection &bus, const QString &service) {
  SniToolTip tip;
  const QVariant value = itemProperty(bus, service, QStringLiteral("ToolTip"));
  if (value.canConvert<QDBusArgument>()) value.value<QDBusArgument>() >> tip;
  return tip;
}

// The menu's entries as the host lays them out: (id, label, enabled), separators left out.
struct MenuLine {
  int id;
  QString label;
  bool enabled;
};
QList<MenuLine> menuOf(QDBusConnection &bus, const QString &service) {
  const QDBusMessage reply = callItem(bus, service, QLatin1String(StatusNotifierTray::kMenuPath), kMenuInterface,
                                      QStringLiteral("GetLayout"), {0, -1, QStringList()});
  QList<MenuLine> lines;
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2) return lines;
  DBusMenuLayout layout;
  reply.arguments().at(1).value<QDBusArgument>() >> layout;
  for (const DBusMenuLayout &child : layout.children)
    if (child.properties.value(QStringLiteral("type")).toString() != u"separator")
      lines.append({child.id, child.properties.value(QStringLiteral("label")).toString(),
                    child.properties.value(QStringLiteral("enabled"), true).toBool()});
  return lines;
}

QStringList labelsOf(const QList<MenuLine> &lines) {
  QStringList labels;
  for (const MenuLine &line : lines) labels.append(line.label);
  return labels;
}

// Chooses the menu's entry `label`, as the host does on a click.
bool chooseFromTray(QDBusConnection &bus, const QString &service, const QString &label) {
  for (const MenuLine &line : menuOf(bus, service)) {
    if (line.label != label) continue;
    const QDBusMessage reply =
        callItem(bus, service, QLatin1String(StatusNotifierTray::kMenuPath), kMenuInterface, QStringLiteral("Event"),
                 {line.id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(QString())), uint(0)});
    return reply.type() == QDBusMessage::ReplyMessage;
  }
  return false;
}

bool clickTray(QDBusConnection &bus, const QString &service) {
  return callItem(bus, service, QLatin1String(StatusNotifierTray::kItemPath), kItemInterface, QStringLiteral("Activate"),
                  {0, 0})
             .type() == QDBusMessage::ReplyMessage;
}

DesktopTray *trayOf(ProgramWindow &app) { return app.root().desktop()->tray(); }

QString currentTitle(ProgramWindow &app) {
  PlayerService *player = app.root().player();
  return player && player->current() ? player->current()->title() : QString();
}

// Brings the window to the front and waits until it is the active one.
bool toFront(QQuickWindow *window) {
  window->show();
  window->requestActivate();
  return QTest::qWaitFor([window] { return window->isActive(); }, kStepMs);
}

const QStringList kSongs{QStringLiteral("Amber"), QStringLiteral("Birch"), QStringLiteral("Cedar"),
                         QStringLiteral("Dune"), QStringLiteral("Elm")};

}  // namespace

class TrayRoadTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    qputenv("VIREL_AUDIO_OUTPUT", "null");
    StatusNotifierTypes::registerTypes();
    if (!QDBusConnection::sessionBus().isConnected()) QSKIP("no session bus");
  }

  // With a tray there: the icon registers, its menu has the entries, a click hides and shows
  // the window, the tool tip names the song, the menu plays the next song and quits.
  void iconMenuAndToolTip() {
    Watcher watcher(true);
    OwnService watching(kWatcherService, kWatcherPath, &watcher);
    QVERIFY(watching.ok());
    TestSupport::LibraryEnv env;
    QVERIFY(addSongs(env, kSongs.mid(0, 3), 30.0));
    ProgramWindow app(env.store.get());
    QVERIFY(app.open());
    app.root().desktop()->setWindow(app.window());
    QDBusConnection &bus = watching.connection();

    QTRY_COMPARE_WITH_TIMEOUT(watcher.m_items.size(), 1, kStepMs);
    const QString item = watcher.m_items.first();
    QTRY_VERIFY_WITH_TIMEOUT(trayOf(app)->available(), kStepMs);
    QCOMPARE(itemProperty(bus, item, QStringLiteral("Status")).toString(), QStringLiteral("Active"));
    QCOMPARE(itemProperty(bus, item, QStringLiteral("Menu")).value<QDBusObjectPath>().path(),
             QLatin1String(StatusNotifierTray::kMenuPath));
    QTRY_COMPARE_WITH_TIMEOUT(toolTipOf(bus, item).text, QStringLiteral("Nothing playing"), kStepMs);

    // Nothing to play yet: only showing, hiding and quitting can be chosen.
    QList<MenuLine> menu = menuOf(bus, item);
    QCOMPARE(labelsOf(menu), (QStringList{QStringLiteral("Play"), QStringLiteral("Previous song"),
                                          QStringLiteral("Next song"), QStringLiteral("Hide window"),
                                          QStringLiteral("Quit")}));
    QVERIFY(!menu[0].enabled && !menu[1].enabled && !menu[2].enabled && menu[3].enabled && menu[4].enabled);

    // A click hides the window; the menu then offers to show it; a second click brings it back.
    QVERIFY(clickTray(bus, item));
    QTRY_VERIFY_WITH_TIMEOUT(!app.window()->isVisible(), kStepMs);
    QTRY_COMPARE_WITH_TIMEOUT(labelsOf(menuOf(bus, item)).value(3), QStringLiteral("Show window"), kStepMs);
    QVERIFY(clickTray(bus, item));
    QTRY_VERIFY_WITH_TIMEOUT(app.window()->isVisible(), kStepMs);
    QTRY_COMPARE_WITH_TIMEOUT(labelsOf(menuOf(bus, item)).value(3), QStringLiteral("Hide window"), kStepMs);
    // "Hide window" from the menu does the same.
    QVERIFY(chooseFromTray(bus, item, QStringLiteral("Hide window")));
    QTRY_VERIFY_WITH_TIMEOUT(!app.window()->isVisible(), kStepMs);
    QVERIFY(chooseFromTray(bus, item, QStringLiteral("Show window")));
    QTRY_VERIFY_WITH_TIMEOUT(app.window()->isVisible(), kStepMs);

    // A song plays: the tool tip names it, and the menu pauses it and moves on.
    QVERIFY(playFromDownloads(app, 3, 0));
    QTRY_VERIFY_WITH_TIMEOUT(app.root().player()->isPlaying(), kPlayMs);
    const QString first = currentTitle(app);
    QTRY_VERIFY_WITH_TIMEOUT(toolTipOf(bus, item).text.startsWith(first), kPlayMs);
    QTRY_COMPARE_WITH_TIMEOUT(labelsOf(menuOf(bus, item)).value(0), QStringLiteral("Pause"), kStepMs);
    QVERIFY(chooseFromTray(bus, item, QStringLiteral("Next song")));
    QTRY_VERIFY_WITH_TIMEOUT(!currentTitle(app).isEmpty() && currentTitle(app) != first, kPlayMs);
    const QString second = currentTitle(app);
    QTRY_VERIFY_WITH_TIMEOUT(toolTipOf(bus, item).text.startsWith(second), kPlayMs);
    QVERIFY(chooseFromTray(bus, item, QStringLiteral("Pause")));
    QTRY_VERIFY_WITH_TIMEOUT(!app.root().player()->isPlaying(), kPlayMs);
    QTRY_COMPARE_WITH_TIMEOUT(labelsOf(menuOf(bus, item)).value(0), QStringLiteral("Play"), kStepMs);

    // Quit from the menu ends the program as the media controls' Quit does.
    QSignalSpy quit(app.root().desktop(), &DesktopIntegration::quitRequested);
    QVERIFY(chooseFromTray(bus, item, QStringLiteral("Quit")));
    QTRY_COMPARE_WITH_TIMEOUT(quit.count(), 1, kStepMs);
  }

  // A new song is told only while the window is not in front; each notice replaces the one
  // before; the setting turned off tells nothing.
  void notificationsOfNewSongs() {
    NoticeService notifying;
    QVERIFY(notifying.ok());
    Notifications &service = notifying.service;
    TestSupport::LibraryEnv env;
    QVERIFY(addSongs(env, kSongs, 30.0));
    ProgramWindow app(env.store.get());
    QVERIFY(app.open());
    app.root().desktop()->setWindow(app.window());
    QVERIFY(trayOf(app)->songNotifications());  // on by default

    // In front: nothing is told.
    QVERIFY(toFront(app.window()));
    QVERIFY(playFromDownloads(app, 5, 0));
    QTRY_VERIFY_WITH_TIMEOUT(app.root().player()->isPlaying(), kPlayMs);
    TestSupport::await(app.root().player()->next());
    QTRY_VERIFY_WITH_TIMEOUT(app.root().player()->isPlaying(), kPlayMs);
    QTest::qWait(500);
    QCOMPARE(service.notices.size(), 0);

    // Hidden: the next song is told, with "artist — album" and the file's cover if it has one.
    app.window()->hide();
    TestSupport::await(app.root().player()->next());
    QTRY_COMPARE_WITH_TIMEOUT(service.notices.size(), 1, kPlayMs);
    QCOMPARE(service.notices[0].summary, currentTitle(app));
    QCOMPARE(service.notices[0].replaces, 0u);
    QCOMPARE(service.notices[0].hints.value(QStringLiteral("desktop-entry")).toString(),
             QStringLiteral("org.virel.VirelMusic"));

    // Minimised: the next one replaces it.
    toFront(app.window());
    app.window()->showMinimized();
    TestSupport::await(app.root().player()->next());
    QTRY_COMPARE_WITH_TIMEOUT(service.notices.size(), 2, kPlayMs);
    QCOMPARE(service.notices[1].summary, currentTitle(app));
    QCOMPARE(service.notices[1].replaces, service.notices[0].id);

    // Turned off in Settings: nothing more.
    trayOf(app)->setSongNotifications(false);
    QCOMPARE(env.store->getBool(PreferenceKeys::kSongNotifications), std::optional<bool>(false));
    TestSupport::await(app.root().player()->next());
    QTRY_VERIFY_WITH_TIMEOUT(app.root().player()->isPlaying(), kPlayMs);
    QTest::qWait(500);
    QCOMPARE(service.notices.size(), 2);
  }

  // A song's cover goes with its notice, as a picture file; when the cover is read after the
  // notice went out, the same notice is shown again with it (replacing itself).
  void noticeCarriesTheCover() {
    NoticeService notifying;
    QVERIFY(notifying.ok());
    Notifications &service = notifying.service;
    TestSupport::LibraryEnv env;
    QDir().mkpath(env.musicDir());
    const QByteArray png = AudioFixtures::picture(QColor(30, 160, 200), 48);
    for (const QString &title : kSongs.mid(0, 2)) {
      const QString made = AudioFixtures::toneWithCover(QStringLiteral("mp3"), png, QStringLiteral("tray-") + title,
                                                        nullptr, 30.0);
      QVERIFY(!made.isEmpty() && QFile::copy(made, QDir(env.musicDir()).filePath(title + QStringLiteral(".mp3"))));
    }
    ProgramWindow app(env.store.get());
    QVERIFY(app.open());
    app.root().desktop()->setWindow(app.window());
    QVERIFY(toFront(app.window()));
    QVERIFY(playFromDownloads(app, 2, 0));
    QTRY_VERIFY_WITH_TIMEOUT(app.root().player()->isPlaying(), kPlayMs);
    app.window()->hide();
    TestSupport::await(app.root().player()->next());
    QTRY_VERIFY_WITH_TIMEOUT(!service.notices.isEmpty() &&
                                 service.notices.last().hints.contains(QStringLiteral("image-path")),
                             kPlayMs);
    const QUrl cover(service.notices.last().hints.value(QStringLiteral("image-path")).toString());
    QVERIFY2(cover.isLocalFile() && QFileInfo::exists(cover.toLocalFile()), qPrintable(cover.toString()));
    QCOMPARE(service.notices.first().replaces, 0u);
    for (const Notifications::Notice &notice : service.notices) {
      QCOMPARE(notice.summary, currentTitle(app));
      QCOMPARE(notice.id, service.notices.first().id);  // one notice, shown again
    }
  }

  // With no notification service on the bus a song change shows nothing and nothing fails.
  void noNotificationService() {
    QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications")));
    TestSupport::LibraryEnv env;
    QVERIFY(addSongs(env, kSongs.mid(0, 2), 30.0));
    ProgramWindow app(env.store.get());
    QVERIFY(app.open());
    app.root().desktop()->setWindow(app.window());
    QVERIFY(playFromDownloads(app, 2, 0));
    QTRY_VERIFY_WITH_TIMEOUT(app.root().player()->isPlaying(), kPlayMs);
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    app.window()->hide();
    TestSupport::await(app.root().player()->next());
    QTRY_VERIFY_WITH_TIMEOUT(app.root().player()->isPlaying(), kPlayMs);
    QTest::qWait(1000);  // time for the call to fail
    QVERIFY(app.root().player()->isPlaying());
  }

  // Closing the window with the caption's close button: with "keep playing in the tray" on and
  // a tray there, the window hides and the music plays on; with it off, or with no tray to
  // bring the window back, it quits as always.
  void closingTheWindow_data() {
    QTest::addColumn<bool>("keep");
    QTest::addColumn<int>("tray");  // 0: no watcher, 1: a watcher without a host, 2: a tray
    QTest::addColumn<bool>("hides");
    QTest::newRow("kept in the tray") << true << 2 << true;
    QTest::newRow("setting off") << false << 2 << false;
    QTest::newRow("no host") << true << 1 << false;
    QTest::newRow("no watcher") << true << 0 << false;
  }
  void closingTheWindow() {
    QFETCH(bool, keep);
    QFETCH(int, tray);
    QFETCH(bool, hides);
    Watcher watcher(tray == 2);
    std::unique_ptr<OwnService> watching;
    if (tray > 0) {
      watching = std::make_unique<OwnService>(kWatcherService, kWatcherPath, &watcher);
      QVERIFY(watching->ok());
    }
    TestSupport::LibraryEnv env;
    QVERIFY(addSongs(env, kSongs.mid(0, 2), 30.0));
    if (keep) env.store->setBool(PreferenceKeys::kKeepPlayingInTray, true);
    ProgramWindow app(env.store.get());
    QVERIFY(app.open());
    app.root().desktop()->setWindow(app.window());
    if (tray > 0) QTRY_COMPARE_WITH_TIMEOUT(watcher.m_items.size(), 1, kStepMs);
    if (tray == 2) QTRY_VERIFY_WITH_TIMEOUT(trayOf(app)->available(), kStepMs);
    QTest::qWait(300);  // the watcher's answers have come
    QCOMPARE(trayOf(app)->available(), tray == 2);

    // The Settings tile says whether the choice can be made, and why not.
    QVERIFY(openTab(app.window(), 3));
    QQuickItem *tile = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((tile = app.item(QStringLiteral("keepPlayingInTrayTile"))), kStepMs);
    QCOMPARE(tile->property("tappable").toBool(), tray == 2);
    const QString value = named(tile, QStringLiteral("tileValue"))->property("text").toString();
    if (tray == 2)
      QCOMPARE(value, keep ? QStringLiteral("Closing the window hides it; quit from the tray icon's menu")
                           : QStringLiteral("Closing the window quits"));
    else
      QCOMPARE(value, QStringLiteral("Not available: this desktop has no tray to show the icon"));

    QVERIFY(playFromDownloads(app, 2, 0));
    QTRY_VERIFY_WITH_TIMEOUT(app.root().player()->isPlaying(), kPlayMs);
    QTRY_VERIFY_WITH_TIMEOUT(settled(app.window()), kStepMs);
    click(app.item(QStringLiteral("closeButton")));
    QTRY_VERIFY_WITH_TIMEOUT(!app.window()->isVisible(), kStepMs);
    QTest::qWait(300);
    // A window that closes gives up its native window (and, as the last one, ends the program's
    // event loop); one kept in the tray is only hidden.
    if (hides) {
      QVERIFY(app.window()->handle());
      QVERIFY(app.root().player()->isPlaying());
      const qint64 at = app.root().player()->positionMs();
      QTRY_VERIFY_WITH_TIMEOUT(app.root().player()->positionMs() > at + 500, kPlayMs);  // it plays on
      // The tray goes away (its panel ended): the window comes back, as nothing else could bring it.
      watching.reset();
      QTRY_VERIFY_WITH_TIMEOUT(app.window()->isVisible(), kStepMs);
      QVERIFY(!trayOf(app)->available());
    } else {
      QVERIFY(!app.window()->handle());  // closed: the program quits, as before
    }
  }
};

QTEST_MAIN(TrayRoadTest)
#include "tray_road_test.moc"
