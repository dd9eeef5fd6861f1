#pragma once

#include "screens/screen_controller.h"
#include "widgets/song_rows_model.h"

#include <QList>
#include <QSet>
#include <QVariantList>
#include <qcoro/qcorotask.h>

// The Home tab: the active profile's playlists, liked songs and local library on one page.
// Loads at start and on every profile change; a load that a profile change overtook stops
// without touching the lists, and work that ends after the screen is gone changes nothing.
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
  const QSet<QString> &likedIds() const { return m_likedIds; }
  const QList<Song> &likedSongs() const { return m_likedSongs; }

  // Starts the first load and follows the profile service.
  Q_INVOKABLE void start();
  // Runs a load (refresh button, pull to refresh, a closed playlist page).
  Q_INVOKABLE void reload();
  Q_INVOKABLE void toggleFavorite(const QString &id);
  // After the add-to-playlist sheet or the create dialog closed: read the playlists again.
  Q_INVOKABLE void refreshPlaylists();
  Q_INVOKABLE void playLocal(int index);
  Q_INVOKABLE void playFavorite(int index);
  Q_INVOKABLE void download(int favoriteIndex);

  // `withSync`: walk the songs folder first (a start, a refresh); without it the stored
  // library is read as it is (a change made elsewhere in the program).
  QCoro::Task<> load(bool withSync = true);
  QCoro::Task<> setFavorite(QString id);
  QCoro::Task<> readPlaylists();
  // The liked songs again (they changed elsewhere in the program).
  QCoro::Task<> readLikes();
  QCoro::Task<> downloadSong(Song song);

 signals:
  void loadingChanged();
  void contentChanged();
  void playlistsChanged();

 private:
  void setLoading(bool loading);
  void showInOrder(const QList<int> &positions) override;
  QList<LocalSong> storedOrderSongs() const override { return m_storedLocalSongs; }

  bool m_loading = true;
  QList<LocalSong> m_storedLocalSongs;  // in stored order (m_localRows shows them in the order chosen)
  QList<Playlist> m_playlists;
  QSet<QString> m_likedIds;
  QList<Song> m_likedSongs;
  SongRowsModel m_localRows;
  SongRowsModel m_favoriteRows;
  bool m_started = false;
};
