#include "app/app_root.h"
#include "platform/secret_store.h"
#include "screens/player_screen.h"
#include "screens/settings_screen.h"
#include "services/preference_store.h"
#include "services/song_audio_handler.h"
#include "services/task_wait.h"
#include "support/fake_audio_player.h"
#include "support/memory_secret_store.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using TestSupport::MemorySecretStore;

class AppRootTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> m_dir;
  // Declared after the folder, so it is destroyed first and the database is closed before its
  // folder is deleted.
  std::unique_ptr<PreferenceStore> m_store;

 private slots:
  void init() {
    m_dir = std::make_unique<QTemporaryDir>();
    m_store = std::make_unique<PreferenceStore>(m_dir->filePath(QStringLiteral("prefs.sqlite")));
    PreferenceStore::setInstance(m_store.get());
  }
  void cleanup() {
    // Unregistered before the store is deleted, so the shared pointer does not dangle.
    PreferenceStore::setInstance(nullptr);
    m_store.reset();
  }

  // Each reported playback error is shown exactly once, after the current frame; two errors in
  // a row give two messages.
  void eachPlayerErrorShownOnce() {
    ThemeController theme(m_store.get());
    SongAudioHandler handler(std::make_unique<FakeAudioPlayer>());
    // Declared last and so destroyed first, while the theme and handler it points to still exist.
    AppRoot root(&theme, &handler, std::make_unique<MemorySecretStore>());
    QSignalSpy shown(&root, &AppRoot::playbackErrorShown);

    handler.setPlayerError(QStringLiteral("load: broken file"));  // before first showing
    root.firstShown();
    QVERIFY(!handler.playerError());  // consumed at once
    // No event has been processed since firstShown, so a message emitted directly would already be
    // counted here.
    QCOMPARE(shown.count(), 0);       // shown after the current frame
    QTRY_COMPARE(shown.count(), 1);
    QCOMPARE(shown.at(0).at(0).toString(), QStringLiteral("Şarkı çalınamadı: load: broken file"));

    handler.setPlayerError(QStringLiteral("play: timed out after 8 s"));
    QTRY_COMPARE(shown.count(), 2);
    // The wait above ends as soon as the count is 2; these 50 ms give a repeated message time to
    // show up.
    QTest::qWait(50);
    QCOMPARE(shown.count(), 2);
  }

  // Controllers given the root's services before the window is first shown take every service
  // of the root at once, and the player when the first showing makes it.
  void controllersTakeTheRootsServicesAndTheLatePlayer() {
    ThemeController theme(m_store.get());
    SongAudioHandler handler(std::make_unique<FakeAudioPlayer>());
    AppRoot root(&theme, &handler, std::make_unique<MemorySecretStore>());
    AppServices *services = root.services();
    SettingsScreenController settings;
    PlayerScreenController player;
    settings.setServices(services);
    player.setServices(services);
    QCOMPARE(settings.settings(), &root.settings());
    QCOMPARE(settings.downloads(), &root.downloads());
    QCOMPARE(settings.library(), root.library());
    QCOMPARE(settings.profiles(), root.profiles());
    QCOMPARE(settings.locale(), root.locale());
    QCOMPARE(settings.account(), root.account());
    QCOMPARE(settings.theme(), &theme);
    QCOMPARE(player.theme(), &theme);
    QCOMPARE(player.library(), root.library());
    QVERIFY(!services->player());
    QVERIFY(!settings.player());
    QVERIFY(!player.player());

    QSignalSpy arrived(services, &AppServices::playerChanged);
    root.firstShown();
    QCOMPARE(arrived.count(), 1);
    QVERIFY(root.player());
    QCOMPARE(services->player(), root.player());
    QCOMPARE(settings.player(), root.player());
    QCOMPARE(player.player(), root.player());

    // Without services a controller holds none (nor follows the old ones' player).
    settings.setServices(nullptr);
    QVERIFY(!settings.settings() && !settings.account() && !settings.player());
    services->setPlayer(nullptr);
    QVERIFY(!settings.player());
    QVERIFY(!player.player());
  }

  void tabsAndSearchText() {
    ThemeController theme(m_store.get());
    AppRoot root(&theme, nullptr, std::make_unique<MemorySecretStore>());
    QSignalSpy tabChanged(&root, &AppRoot::selectedTabChanged);
    root.setSelectedTab(1);
    root.setSearchText(QStringLiteral("tarkan"));
    root.setSelectedTab(3);
    root.setSelectedTab(1);
    QCOMPARE(root.searchText(), QStringLiteral("tarkan"));  // kept across tab switches
    root.setSelectedTab(4);                                 // outside the tabs: ignored
    root.setSelectedTab(-1);
    QCOMPARE(root.selectedTab(), 1);
    // The changes to 1, 3 and 1 again; the refused 4 and -1 emit nothing.
    QCOMPARE(tabChanged.count(), 3);
  }

  // The first frame has Turkish labels; once the stored language is loaded, they change.
  void navLabelsFollowTheLanguage() {
    // Stored before the root exists, so the Turkish label below shows that the constructor does
    // not wait for the stored language.
    m_store->setString(QStringLiteral("app_locale"), QStringLiteral("en"));
    ThemeController theme(m_store.get());
    AppRoot root(&theme, nullptr, std::make_unique<MemorySecretStore>());
    QCOMPARE(root.navItems().at(0).toMap().value(QStringLiteral("label")).toString(), QStringLiteral("Ana Sayfa"));
    QSignalSpy changed(&root, &AppRoot::navItemsChanged);
    root.firstShown();
    QTRY_VERIFY(changed.count() >= 1);
    QCOMPARE(root.navItems().at(0).toMap().value(QStringLiteral("label")).toString(), QStringLiteral("Home"));
    QCOMPARE(root.navItems().at(2).toMap().value(QStringLiteral("label")).toString(), QStringLiteral("Downloads"));
  }
};

QTEST_MAIN(AppRootTest)
#include "app_root_test.moc"
