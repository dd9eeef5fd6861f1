#pragma once

#include "app/app_services.h"
#include "app/desktop_integration.h"
#include "platform/secret_store.h"
#include "services/account_service.h"
#include "services/download_service.h"
#include "services/library.h"
#include "services/music_groups.h"
#include "services/locale_controller.h"
#include "services/player_service.h"
#include "services/profile_service.h"
#include "services/settings_service.h"
#include "services/theme_controller.h"
#include "widgets/qml_file_picker.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>

class SongAudioHandler;
class PlaybackMemory;

// The application root's state: the long-lived services (created once, owned here for the
// whole run and shared by every screen; handed out together as AppServices), the selected
// tab, the search text shared by the Search screen and the navigation bar, and the player
// error alerter. Views reach it as the QML singleton AppRoot; C++ controllers through
// AppRoot::instance().
class AppRoot : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  // The services, for the controllers and views (`services: AppRoot.services`).
  Q_PROPERTY(AppServices *services READ services CONSTANT)
  Q_PROPERTY(int selectedTab READ selectedTab WRITE setSelectedTab NOTIFY selectedTabChanged)
  Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
  Q_PROPERTY(QVariantList navItems READ navItems NOTIFY navItemsChanged)
  Q_PROPERTY(QString storeNotice READ storeNotice NOTIFY storeNoticeChanged)
  Q_PROPERTY(QString songsFolderNotice READ songsFolderNotice NOTIFY songsFolderNoticeChanged)

 public:
  static constexpr int kTabCount = 4;

  // `theme` (already loaded) and `handler` come from start-up and are not owned. `secrets`
  // nullptr = the platform's secret store.
  AppRoot(ThemeController *theme, SongAudioHandler *handler, std::unique_ptr<SecretStore> secrets = nullptr,
          QObject *parent = nullptr);
  ~AppRoot() override;

  // The one root of the process, handed to QML.
  static AppRoot *instance();
  static AppRoot *create(class QQmlEngine *, class QJSEngine *);

  // Every service below, in one object for the controllers (one property `services` each).
  AppServices *services() { return &m_services; }
  ThemeController *theme() const { return m_theme; }
  LocaleController *locale() const { return m_locale; }
  SettingsService &settings() { return m_settings; }
  DownloadService &downloads() { return *m_downloads; }
  ProfileService *profiles() const { return m_profiles; }
  // The active profile's library, shared by every screen.
  Library *library() const { return m_library; }
  // Its albums, artists and genres (made once a view asks for them).
  LibraryGroups *groups() const { return m_groups; }
  AccountService *account() const { return m_account; }
  PlayerService *player() const { return m_player; }
  SongAudioHandler *handler() const { return m_handler; }
  // Media controls, files from outside, raising the window.
  DesktopIntegration *desktop() const { return m_desktop; }
  // The file dialog of the import; needs the window's engine.
  QmlFilePicker &filePicker() { return m_filePicker; }

  int selectedTab() const { return m_selectedTab; }
  void setSelectedTab(int index);

  const QString &searchText() const { return m_searchText; }
  void setSearchText(const QString &text);

  // The four tab items (icon, activeIcon, label) with labels in the current language.
  QVariantList navItems() const;

  // Why the saved data could not be used at start (the store file could not be read, or was
  // damaged and moved aside), in the current language; empty when it could, or once dismissed.
  QString storeNotice() const;
  Q_INVOKABLE void dismissStoreNotice();
  // Why the songs folder cannot be used, as the last folder sync found it, in the current
  // language; empty when it can, or once dismissed (until another problem is found).
  QString songsFolderNotice() const;
  Q_INVOKABLE void dismissSongsFolderNotice();

  // First showing: create the player service, start the profile, account and language loads
  // without waiting (failures go to the crash log), and start watching for player errors.
  Q_INVOKABLE void firstShown();
  // At exit: disposes the player service, which releases the engine off the user-interface
  // thread, so a stalled stream never holds up closing the window. Called when the
  // application is about to quit.
  void releasePlayer();

  // Once the first frame is on screen: the remembered volume, modes and queue come back (the
  // queue waits where it stood, not playing).
  Q_INVOKABLE void restorePlayback();
  // A song row's "Play next" (`next` true) or "Add to queue" for a local song (a LocalSong
  // value), with a snack message.
  Q_INVOKABLE void queueLocalSong(const QVariant &song, bool next);
  PlaybackMemory *playbackMemory() const { return m_memory; }

  // The mini player's actions.
  Q_INVOKABLE void setVolume(double volume);
  Q_INVOKABLE void togglePlay();
  Q_INVOKABLE void next();

  // The keyboard's playback actions: previous, seek by `milliseconds` within the current
  // song (kept between its start and its end), volume by `delta` (kept within 0..1).
  Q_INVOKABLE void previous();
  Q_INVOKABLE void seekBy(qint64 milliseconds);
  Q_INVOKABLE void changeVolumeBy(double delta);

  // Asks the window to open the full-screen player (when a song is current) / to go back to
  // the home page.
  Q_INVOKABLE void requestOpenPlayer() { emit openPlayerRequested(); }
  Q_INVOKABLE void requestHomePage() { emit homePageRequested(); }
  // Asks the window to open the page of a library song's album / first artist (groupPageRequested),
  // once the groups are made; nothing for a song that is not in the library.
  Q_INVOKABLE void goToAlbum(const QString &songId);
  Q_INVOKABLE void goToArtist(const QString &songId);

 signals:
  void selectedTabChanged();
  void searchTextChanged();
  void navItemsChanged();
  void storeNoticeChanged();
  void songsFolderNoticeChanged();
  void openPlayerRequested();
  void homePageRequested();
  // The page of a group: "kind" ("album" or "artist"), "name", "artist", "variousArtists".
  void groupPageRequested(const QVariantMap &page);
  // A playback error to show once as a snack message, after the current frame (also the
  // sound-device message when the audio output could not be opened).
  void playbackErrorShown(const QString &message);
  // A short message to show once as a snack message.
  void messageShown(const QString &message);

 private:
  void checkPlayerError();
  void goToGroup(const QString &songId, bool album);
  void showOutputFailure();

  ThemeController *m_theme;
  SongAudioHandler *m_handler;
  SettingsService m_settings;
  SettingsService m_downloadSettings;
  SettingsService m_accountSettings;
  std::unique_ptr<SecretStore> m_secrets;
  QmlFilePicker m_filePicker;
  std::unique_ptr<DownloadService> m_downloads;
  ProfileService *m_profiles;
  Library *m_library;
  AccountService *m_account;
  LocaleController *m_locale;
  DesktopIntegration *m_desktop;
  LibraryGroups *m_groups;
  AppServices m_services;
  bool m_storeNoticeDismissed = false;
  bool m_songsFolderNoticeDismissed = false;
  PlayerService *m_player = nullptr;
  PlaybackMemory *m_memory = nullptr;
  bool m_playerReleased = false;
  int m_selectedTab = 0;
  QString m_searchText;
};
