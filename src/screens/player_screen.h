#pragma once

#include "app/app_services.h"
#include "models/song.h"
#include "screens/queue_rows_model.h"
#include "services/player_service.h"
#include "services/library.h"
#include "services/library_watch.h"
#include "services/settings_service.h"
#include "services/theme_controller.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>


// The full-screen player's logic: liked ids, what the page derives from the current song,
// like / add to playlist with the metadata save for songs not on the server, seek and volume.
class PlayerScreenController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // The root's services: the player (followed as it arrives), the theme and the library.
  Q_PROPERTY(AppServices *services READ services WRITE setServices NOTIFY servicesChanged)
  Q_PROPERTY(bool hasSong READ hasSong NOTIFY stateChanged)
  Q_PROPERTY(double progress READ progress NOTIFY positionChanged)
  Q_PROPERTY(bool liked READ liked NOTIFY stateChanged)
  Q_PROPERTY(QString coverSource READ coverSource NOTIFY stateChanged)
  Q_PROPERTY(bool backdropShown READ backdropShown NOTIFY stateChanged)
  Q_PROPERTY(QString positionText READ positionText NOTIFY positionChanged)
  Q_PROPERTY(QString durationText READ durationText NOTIFY stateChanged)
  Q_PROPERTY(QString volumeText READ volumeText NOTIFY stateChanged)
  Q_PROPERTY(QColor fallbackTop READ fallbackTop NOTIFY stateChanged)
  Q_PROPERTY(QString repeatMode READ repeatMode NOTIFY stateChanged)
  Q_PROPERTY(bool shuffle READ shuffle NOTIFY stateChanged)
  Q_PROPERTY(QueueRowsModel *queue READ queue CONSTANT)

 public:
  explicit PlayerScreenController(QObject *parent = nullptr);

  AppServices *services() const { return m_services; }
  // Takes the player (and follows it), the theme and the library of `services`.
  void setServices(AppServices *services);

  PlayerService *player() const { return m_player; }
  void setPlayer(PlayerService *player);
  ThemeController *theme() const { return m_theme; }
  void setTheme(ThemeController *theme);

  bool hasSong() const;
  double progress() const;
  bool liked() const;
  QString coverSource() const;
  bool backdropShown() const;
  QString positionText() const;
  QString durationText() const;
  QString volumeText() const;
  QColor fallbackTop() const;
  // "all", "one" or "off"; shuffle on or off.
  QString repeatMode() const;
  bool shuffle() const;
  QueueRowsModel *queue() { return &m_queue; }

  // The repeat button: all -> one -> off -> all.
  Q_INVOKABLE void cycleRepeat();
  Q_INVOKABLE void toggleShuffle();
  // The up-next list: play, remove or move the row (rows in play order).
  Q_INVOKABLE void playQueued(int row);
  Q_INVOKABLE void removeQueued(int row);
  Q_INVOKABLE void moveQueued(int from, int to);
  // The repeat mode after `mode` on the button.
  static QString nextRepeatMode(const QString &mode);

  // m:ss with unpadded, unbounded minutes: 0:07, 3:45, 62:03.
  Q_INVOKABLE static QString fmt(qint64 milliseconds);
  // 70 % of the available height, within 120..300; 300 when the height is not usable.
  Q_INVOKABLE static double coverSize(double availableHeight);
  // The local file when the stream address is a local path, else the cover address.
  static QString coverSourceOf(const Song &song);

  // Opening: read the liked ids.
  Q_INVOKABLE void open();
  Q_INVOKABLE void toggleFavorite();
  Q_INVOKABLE void addToPlaylist();
  Q_INVOKABLE void seekTo(double fraction);
  Q_INVOKABLE void setVolume(double volume);
  Q_INVOKABLE void previous();
  Q_INVOKABLE void togglePlay();
  Q_INVOKABLE void next();

  // The library whose likes the heart shows and changes (without one: the store's own).
  Library *library() const { return m_library; }
  void setLibrary(Library *library);

  QCoro::Task<> openAsync();
  QCoro::Task<> toggleFavoriteAsync(Song song);
  QCoro::Task<> addToPlaylistAsync(Song song);
  QCoro::Task<> saveMetaIfRemote(Song song);
  const OrderedIdSet &likedIds() const { return m_likedIds; }

 signals:
  void servicesChanged();
  void playerChanged();
  void themeChanged();
  void libraryChanged();
  void stateChanged();
  // The position or the length changed as the window shows them (see PlayerService).
  void positionChanged();
  // The page opens the add-to-playlist sheet for this song.
  void addToPlaylistRequested(const QString &songId);

 private:
  QCoro::Task<> reloadLikedIds();

  QPointer<AppServices> m_services;
  QMetaObject::Connection m_servicesPlayerConnection;
  QPointer<PlayerService> m_player;
  QPointer<ThemeController> m_theme;
  QPointer<Library> m_library;
  SettingsService m_settings;
  LibraryWatch m_libraryWatch;  // a like made elsewhere shows here at once
  OrderedIdSet m_likedIds;
  QueueRowsModel m_queue;
};
