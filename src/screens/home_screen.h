#pragma once

#include "screens/screen_controller.h"
#include "widgets/song_rows_model.h"

#include <QList>
#include <QSet>
#include <QVariantList>
#include <qcoro/qcorotask.h>

// The Home tab: the active profile's playlists, liked songs and local library on one page, as
// the library holds them; it follows the library as it changes. A load that a profile change
// overtook stops without touching the lists, and work that ends after the screen is gone
// changes nothing.
class HomeScreenController : public ScreenController {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
  // No local songs, no playlists and no liked ids: the page shows its empty view.
  Q_PROPERTY(bool empty READ isEmpty NOTIFY contentChanged)
  Q_PROPERTY(QVariantList playlists READ playlistsForView NOTIFY playlistsChanged)
  Q_PROPERTY(SongRowsModel *localSongs READ localSongsModel CONSTANT)
  Q_PROPERTY(SongRowsModel *favorites READ favoritesModel CONSTANT)

 public:
  explicit HomeScreenController(QObject *parent = nullptr);

  bool loading() const { return m_loading; }
  bool isEmpty() const;
  QVariantList playlistsForView() const;
  SongRowsModel *localSongsModel() { return &m_localRows; }
  SongRowsModel *favoritesModel() { return &m_favoriteRows; }

  // The local songs in the order shown.
  QList<LocalSong> localSongs() const { return m_localRows.shownLocalSongs(); }
  const QList<Playlist> &playlists() const { return m_playlists; }
  const QSet<QString> &likedIds() const;
  const QList<Song> &likedSongs() const;

  // Starts the first load and follows the profile service.
  Q_INVOKABLE void start();
  // Runs a load (refresh button, pull to refresh, a closed playlist page).
  Q_INVOKABLE void reload();
  Q_INVOKABLE void toggleFavorite(const QString &id);
  // After the add-to-playlist sheet or the create dialog closed: read the playlists again.
  Q_INVOKABLE void refreshPlaylists();
  // Lets the user pick an M3U or M3U8 file and makes a playlist of it.
  Q_INVOKABLE void importPlaylist();
  Q_INVOKABLE void playLocal(int index);
  Q_INVOKABLE void playFavorite(int index);
  Q_INVOKABLE void download(int favoriteIndex);

  // The library read anew (`withSync`: the songs folder walked first, as a refresh does), then
  // shown.
  QCoro::Task<> load(bool withSync = true);
  QCoro::Task<> setFavorite(QString id);
  QCoro::Task<> readPlaylists();
  QCoro::Task<> importPlaylistFile();
  QCoro::Task<> downloadSong(Song song);

 signals:
  void loadingChanged();
  void contentChanged();
  void playlistsChanged();

 private:
  void setLoading(bool loading);
  void connectLibrary(Library &library) override;
  // The library as it is once read, at the start.
  QCoro::Task<> showFirst();
  QCoro::Task<> showAll();
  // Shows the library's songs in the chosen order (a later show overtakes this one).
  QCoro::Task<> showSongs();
  void showLikes();
  void showPlaylists();
  void showInOrder(const QList<int> &positions) override;
  QList<LocalSong> storedOrderSongs() const override { return m_storedLocalSongs; }

  bool m_loading = true;
  QList<LocalSong> m_storedLocalSongs;  // in stored order (m_localRows shows them in the order chosen)
  QList<Playlist> m_playlists;
  SongRowsModel m_localRows;
  SongRowsModel m_favoriteRows;
  bool m_started = false;
};
