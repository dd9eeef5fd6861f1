/*
 * Brings the Settings tab into the state a named scene asks for and takes those states back
 * afterwards. prepare() starts with finish(), so leftovers of the scene before, such as an accent
 * or an open dialog, do not show in the next one. Settings are changed at once and waited for,
 * while scrolling and dialogs follow on timers, after the page has had time to lay out. What
 * finish() cannot tell from the current settings is kept in members: the open popup, the id of the
 * added profile and whether the tag setting was turned on.
 */
#include "harness/settings_scenes.h"

#include "app/app_root.h"
#include "services/account_service.h"
#include "services/locale_controller.h"
#include "services/profile_service.h"
#include "services/settings_service.h"
#include "services/task_wait.h"
#include "services/theme_controller.h"

#include <QThread>
#include <QTimer>

namespace {
constexpr int kLayoutSettleMs = 400;  // the tab has laid out its cards
}

SettingsScenes::SettingsScenes(QQuickWindow *window, AppRoot *root, QObject *parent)
    : QObject(parent), m_window(window), m_root(root) {}

// finish() reaches the services through m_root, so the AppRoot must still be alive when this
// object is destroyed.
SettingsScenes::~SettingsScenes() { finish(); }

// "settings" has no branch of its own in prepare(): it is the tab scrolled to its top with the
// defaults.
QStringList SettingsScenes::names() {
  return {QStringLiteral("settings"),           QStringLiteral("settings-appearance"),
          QStringLiteral("settings-profiles"),  QStringLiteral("settings-english"),
          QStringLiteral("settings-white-accent"), QStringLiteral("settings-gradient"),
          QStringLiteral("settings-scale-150"), QStringLiteral("new-profile-dialog"),
          QStringLiteral("delete-profile-dialog"), QStringLiteral("settings-signed-in"),
          QStringLiteral("settings-library-tags")};
}

QQuickItem *SettingsScenes::item(const QString &name) const {
  return m_window ? m_window->findChild<QQuickItem *>(name) : nullptr;
}

void SettingsScenes::scrollTo(const QString &name) {
  // Both items are looked up after the delay, not before it, and a missing one means no scrolling.
  // With `this` as context, the timer does nothing once this object is gone.
  QTimer::singleShot(kLayoutSettleMs, this, [this, name] {
    QQuickItem *screen = item(QStringLiteral("settingsScreen"));
    QQuickItem *target = item(name);
    if (screen && target)
      QMetaObject::invokeMethod(screen, "scrollTo", Q_ARG(QVariant, QVariant::fromValue(target)));
  });
}

void SettingsScenes::prepare(const QString &scene) {
  finish();
  ThemeController *theme = m_root->theme();
  ProfileService *profiles = m_root->profiles();
  m_root->setSelectedTab(3);
  QQuickItem *page = item(QStringLiteral("settingsPage"));
  // Undoes the scrolling of an earlier scene; scenes that do not call scrollTo() show the top of
  // the page.
  if (page) page->setProperty("contentY", 0);
  if (scene == QLatin1String("settings-library-tags")) {
    // Turned on ahead of startLoad below, so the reload runs with the setting already in force.
    waitForTask(m_root->settings().setSongDetailsFromTags(true));
    m_tagsShown = true;
  }
  // The library tiles read again, as the refresh button does (the folder sync ran meanwhile).
  if (QQuickItem *screen = item(QStringLiteral("settingsScreen")))
    if (auto *controller = screen->property("controller").value<QObject *>())
      QMetaObject::invokeMethod(controller, "startLoad");

  const bool twoProfiles = scene == QLatin1String("settings-profiles") || scene == QLatin1String("delete-profile-dialog");
  // With one profile present a second is added, so there is something to list or delete; its id is
  // kept so that finish() removes this one and no other.
  if (twoProfiles && profiles->profiles().size() < 2) {
    const std::optional<Profile> before = profiles->active();
    QThread::msleep(3);  // profile ids are made of the clock's milliseconds
    m_extraProfileId = waitForTask(profiles->create(QStringLiteral("İş"))).id();
    // Whatever create() does to the active profile, the one active before ends up active.
    if (before) waitForTask(profiles->setActive(*before));
  }

  if (scene == QLatin1String("settings-appearance")) {
    scrollTo(QStringLiteral("appearanceSection"));
  } else if (scene == QLatin1String("settings-profiles")) {
    scrollTo(QStringLiteral("profilesCard"));
  } else if (scene == QLatin1String("settings-english")) {
    waitForTask(m_root->locale()->setLanguage(true));
  } else if (scene == QLatin1String("settings-white-accent")) {
    waitForTask(theme->setAccentColor(QColor::fromRgba(0xFFFFFFFF)));
    scrollTo(QStringLiteral("appearanceSection"));
  } else if (scene == QLatin1String("settings-gradient")) {
    waitForTask(theme->setBackgroundStyle(BackgroundStyle::gradient));
    scrollTo(QStringLiteral("backgroundCard"));
  } else if (scene == QLatin1String("settings-scale-150")) {
    waitForTask(theme->setScale(1.5));
    scrollTo(QStringLiteral("scaleCard"));
  } else if (scene == QLatin1String("new-profile-dialog") || scene == QLatin1String("delete-profile-dialog")) {
    const bool creating = scene == QLatin1String("new-profile-dialog");
    scrollTo(QStringLiteral("profilesCard"));
    // Fires after 800 ms, twice the 400 ms scrollTo() waits, so the card has been scrolled to
    // before the dialog opens over it.
    QTimer::singleShot(2 * kLayoutSettleMs, this, [this, creating] {
      QQuickItem *card = item(QStringLiteral("profilesCard"));
      // Searched for as a QObject because Qt Quick popups are not QQuickItems, so item() would not
      // find them.
      m_popup = card ? card->findChild<QObject *>(creating ? QStringLiteral("newProfileDialog")
                                                           : QStringLiteral("deleteProfileDialog"))
                     : nullptr;
      if (!m_popup) return;
      if (creating) {
        QMetaObject::invokeMethod(m_popup, "open");
      } else {
        // The dialog needs the id and name of the profile it asks about, so the added profile is
        // looked up by its id.
        for (const Profile &profile : m_root->profiles()->profiles())
          if (profile.id() == m_extraProfileId)
            QMetaObject::invokeMethod(m_popup, "ask", Q_ARG(QVariant, profile.id()), Q_ARG(QVariant, profile.name()));
      }
    });
  } else if (scene == QLatin1String("settings-signed-in")) {
    signIn();
  } else if (scene == QLatin1String("settings-library-tags")) {
    scrollTo(QStringLiteral("songDetailsTile"));
  }
}

void SettingsScenes::signIn() {
  // scripts/screenshots runs the stand-in companion server and passes its address; without it
  // the card stays signed out.
  const QString server = qEnvironmentVariable("VIREL_SCREENSHOT_SERVER");
  if (server.isEmpty()) return;
  AccountService *account = m_root->account();
  if (account->isSignedIn()) return;
  try {
    waitForTask(m_root->settings().setServerAddress(server));
    const QString email = QStringLiteral("deniz@example.com");
    const QString password = QStringLiteral("screenshot-demo");
    // A registration that throws, as it may when the account already exists, is followed by a
    // login with the same email and password. If that throws too, the outer catch ends the attempt
    // and the scene goes on without a sign-in.
    try {
      waitForTask(account->registerUser(QStringLiteral("Deniz Yılmaz"), email, password));
    } catch (...) {
      waitForTask(account->login(email, password));
    }
  } catch (...) {
  }
}

// Can be called repeatedly, as prepare() and the destructor do: each step first checks whether
// there is something to undo.
void SettingsScenes::finish() {
  if (m_popup) QMetaObject::invokeMethod(m_popup, "close");
  m_popup = nullptr;
  ThemeController *theme = m_root->theme();
  // Goes back to the default, not to a remembered value, and so do the scale and the language
  // below.
  if (theme->accentColor().rgba() != ThemeController::kDefaultAccent)
    waitForTask(theme->setAccentColor(QColor::fromRgba(ThemeController::kDefaultAccent)));
  if (theme->scale() != ThemeController::kDefaultScale) waitForTask(theme->setScale(ThemeController::kDefaultScale));
  if (m_root->locale()->isEnglish()) waitForTask(m_root->locale()->setLanguage(false));
  // An empty id means prepare() added no profile, so profiles that were already there are not
  // touched.
  if (!m_extraProfileId.isEmpty()) {
    for (const Profile &profile : m_root->profiles()->profiles())
      if (profile.id() == m_extraProfileId) waitForTask(m_root->profiles()->deleteProfile(profile));
    // Cleared so that the next call does not look for a profile that has been deleted.
    m_extraProfileId.clear();
  }
  if (m_root->account()->isSignedIn()) waitForTask(m_root->account()->logout());
  // Turned off only if a scene turned it on, which the setting alone would not tell.
  if (m_tagsShown) waitForTask(m_root->settings().setSongDetailsFromTags(false));
  m_tagsShown = false;
}
