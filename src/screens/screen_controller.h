#pragma once

#include "app/app_services.h"
#include "foundation/guarded.h"
#include "services/download_service.h"
#include "services/library.h"
#include "services/locale_controller.h"
#include "services/player_service.h"
#include "services/profile_service.h"
#include "services/settings_service.h"
#include "widgets/song_rows_model.h"

#include <QObject>
#include <QSet>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <QtQml/qqmlregistration.h>

// What every song screen shares: the services it was given (not owned; set them before
// start()), the id of the song that is playing right now (for the rows' highlight), and the
// snack messages it wants shown.
//
// The services come as one object (AppServices, see app/app_services.h): `services` in QML,
// setServices() in C++, which sets the typed members below (settings(), library(), ...) from
// it and keeps following its player. Tests may set the typed members one by one instead.
class ScreenController : public QObject {
  Q_OBJECT
  QML_ANONYMOUS
  // The root's services (set them before start()): `services: AppRoot.services`.
  Q_PROPERTY(AppServices *services READ services WRITE setServices NOTIFY servicesChanged)
  // The current song's id while the player plays; empty otherwise.
  Q_PROPERTY(QString playingId READ playingId NOTIFY playingIdChanged)
  // The order the screen's list of local songs is shown in: "added" (the stored order),
  // "title", "artist" or "album"; remembered per profile.
  Q_PROPERTY(QString sortOrder READ sortOrder NOTIFY sortOrderChanged)
  // Whether a read or load the screen started is still running (whatever it shows meanwhile).
  Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

 public:
  using QObject::QObject;

  AppServices *services() const { return m_services; }
  // Takes the common services of `services` (settings, downloads, player, profiles, locale,
  // library), then the screen's own (takeServices), and follows its player from now on.
  void setServices(AppServices *services);

  SettingsService *settings() const { return m_settings; }
  DownloadService *downloads() const { return m_downloads; }
  PlayerService *player() const { return m_player; }
  ProfileService *profiles() const { return m_profiles; }
  LocaleController *locale() const { return m_locale; }
  Library *library() const { return m_songLibrary; }
  void setSettings(SettingsService *settings);
  void setDownloads(DownloadService *downloads);
  void setPlayer(PlayerService *player);
  void setProfiles(ProfileService *profiles);
  void setLocale(LocaleController *locale);
  void setLibrary(Library *library);

  QString playingId() const { return m_playingId; }
  QString sortOrder() const { return m_sortOrder; }
  // Also while the library reads what changed (what the screen shows may change at its end).
  bool busy() const { return m_running > 0 || (m_songLibrary && m_songLibrary->isBusy()); }
  // Stores the order and shows the list in it (sorted off the UI thread).
  Q_INVOKABLE void chooseSortOrder(const QString &order);

  // The text of `key` in the current language (English without a language controller).
  QString text(const QString &key, const QVariantMap &values = {}) const;

 signals:
  void servicesChanged();
  void playingIdChanged();
  void sortOrderChanged();
  void busyChanged();
  // A short message for the screen's snack bar.
  void message(const QString &text);

 protected:
  // The services a screen uses beyond the common ones (account, theme, ...), from `services`
  // (set by setServices; empty parts when there are no services).
  virtual void takeServices(const AppServices::Parts &) {}
  // The active profile's id; empty when there is no active profile or no profile service.
  QString activeProfileId() const;
  // Runs `task` in the guarded zone (failures go to the crash log with `where`), counted in
  // `busy` until it ends.
  void runTracked(QCoro::Task<> task, const QString &where);
  // Connects the screen to its library's changes (connectLibrary), once: at its start or its
  // first load, whichever comes first.
  void followLibrary();
  virtual void connectLibrary(Library &) {}
  // Follows the liked songs of the library as they change: `apply` gets the liked ids anew.
  void followLikes(std::function<void(const QSet<QString> &)> apply);

  // Loads of a screen's lists may overlap (the first load, a profile switch, the end of a
  // folder sync) and end in any order: only the load started last shows what it read, so an
  // earlier one that ends later never puts older rows back.
  quint64 beginLoad() { return ++m_loadGeneration; }
  bool isLatestLoad(quint64 load) const { return load == m_loadGeneration; }

  // Reads the active profile's order and answers where the songs go in it (SongOrder::positions:
  // none for the stored order), sorted for the current language on a worker thread.
  QCoro::Task<QList<int>> inChosenOrder(QList<LocalSong> songs);
  // The rows of `songs` in the chosen order and the change that showing them makes to `model`,
  // both found on worker threads (`model` is not used once the screen is gone).
  struct OrderedRows {
    SongRowsModel::Rows rows;
    SongRowsModel::Change change;
  };
  QCoro::Task<OrderedRows> inChosenOrderFor(const SongRowsModel &model, QList<LocalSong> songs);
  // The positions of the stored songs in the order just chosen, for showing: the screen shows
  // its songs so, unless a load began meanwhile (it brings its own, in the new order).
  virtual void showInOrder(const QList<int> &) {}
  // The songs the screen shows, in stored order (what a new order sorts).
  virtual QList<LocalSong> storedOrderSongs() const { return {}; }

 private:
  void updatePlayingId();
  static QCoro::Task<> tracked(QCoro::Task<> task, QPointer<ScreenController> self);
  int m_running = 0;
  bool m_followingLibrary = false;

  QPointer<AppServices> m_services;
  QMetaObject::Connection m_servicesPlayerConnection;
  SettingsService *m_settings = nullptr;
  DownloadService *m_downloads = nullptr;
  QPointer<PlayerService> m_player;
  QPointer<ProfileService> m_profiles;
  QPointer<LocaleController> m_locale;
  QMetaObject::Connection m_playerConnection;
  QPointer<Library> m_songLibrary;
  QCoro::Task<> applySortOrder(QString order);

  quint64 m_loadGeneration = 0;
  quint64 m_sortGeneration = 0;
  QString m_sortOrder = QStringLiteral("added");
  QString m_playingId;
};
