#pragma once

#include "app/desktop_integration.h"
#include "services/account_service.h"
#include "services/download_service.h"
#include "services/library.h"
#include "services/locale_controller.h"
#include "services/music_groups.h"
#include "services/player_service.h"
#include "services/profile_service.h"
#include "services/settings_service.h"
#include "services/theme_controller.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

// The long-lived services of the run in one object: the root (AppRoot) makes one, with the
// services it owns, for the whole run; every controller that needs services takes this object,
// and picks what it uses. Nothing here is owned.
//
// How a controller takes its services:
//   C++   Q_PROPERTY(AppServices *services READ services WRITE setServices NOTIFY servicesChanged)
//         setServices() keeps the object and sets the controller's typed members from it
//         (settings(), library(), player() ...); the controller works with those. A controller
//         derived from ScreenController gets the property and the common services (settings,
//         downloads, player, profiles, locale, library) from it, and overrides
//         ScreenController::takeServices() for the others it uses (account, theme, ...).
//   QML   the view says which services, once:  SomeScreen { services: AppRoot.services }
//         and hands them on to the views it holds:  SomeSheet { services: page.services }
//   Tests build one from their own services:  AppServices services({.settings = &settings, ...});
//         (tests/support/screen_env.h: ScreenEnv::services), or set the typed members directly.
//
// The player service comes later than the others: it is made at the window's first showing
// (AppRoot::firstShown, once the start-up work is done and the window shows), so `player` is
// null until then and announces its arrival; a controller given the services follows it.
// Every other service is there from the start and stays (CONSTANT).
//
// Settings and downloads are plain C++ services (not QObjects): a view never uses them itself,
// so they are reached here from C++ only.
class AppServices : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the application root: AppRoot.services")
  Q_PROPERTY(Library *library READ library CONSTANT)
  Q_PROPERTY(ProfileService *profiles READ profiles CONSTANT)
  Q_PROPERTY(AccountService *account READ account CONSTANT)
  Q_PROPERTY(LocaleController *locale READ locale CONSTANT)
  Q_PROPERTY(ThemeController *theme READ theme CONSTANT)
  Q_PROPERTY(DesktopIntegration *desktop READ desktop CONSTANT)
  Q_PROPERTY(LibraryGroups *groups READ groups CONSTANT)
  // Null until the window is first shown.
  Q_PROPERTY(PlayerService *player READ player NOTIFY playerChanged)

 public:
  // The services, each optional (a test gives what the controller under test uses).
  struct Parts {
    SettingsService *settings = nullptr;
    DownloadService *downloads = nullptr;
    Library *library = nullptr;
    ProfileService *profiles = nullptr;
    AccountService *account = nullptr;
    LocaleController *locale = nullptr;
    ThemeController *theme = nullptr;
    DesktopIntegration *desktop = nullptr;
    LibraryGroups *groups = nullptr;  // the library's albums, artists and genres
    PlayerService *player = nullptr;
  };

  explicit AppServices(const Parts &parts, QObject *parent = nullptr) : QObject(parent), m_parts(parts) {}

  SettingsService *settings() const { return m_parts.settings; }
  DownloadService *downloads() const { return m_parts.downloads; }
  Library *library() const { return m_parts.library; }
  ProfileService *profiles() const { return m_parts.profiles; }
  AccountService *account() const { return m_parts.account; }
  LocaleController *locale() const { return m_parts.locale; }
  ThemeController *theme() const { return m_parts.theme; }
  DesktopIntegration *desktop() const { return m_parts.desktop; }
  LibraryGroups *groups() const { return m_parts.groups; }
  PlayerService *player() const { return m_parts.player; }
  const Parts &parts() const { return m_parts; }

  // The player service once made (by the root at the first showing).
  void setPlayer(PlayerService *player);

 signals:
  void playerChanged();

 private:
  Parts m_parts;
};

// Calls `apply` with the player of `services` now and whenever it changes, while `receiver`
// lives and until `connection` is replaced (the controllers' part of following the player).
template <typename Receiver, typename Apply>
void followPlayer(AppServices *services, Receiver *receiver, QMetaObject::Connection &connection, Apply apply) {
  QObject::disconnect(connection);
  connection = {};
  if (services) connection = QObject::connect(services, &AppServices::playerChanged, receiver, [services, apply] { apply(services->player()); });
  apply(services ? services->player() : nullptr);
}
