#pragma once

#include "screens/screen_controller.h"
#include "widgets/song_rows_model.h"

#include <QList>
#include <QSet>
#include <optional>
#include <qcoro/qcorotask.h>

// The page of one playlist: its songs (resolved from the stored ids), play, like, remove,
// rename and delete. Every change is followed by a full load; results that arrive after the
// page closed are dropped.
class PlaylistDetailController : public ScreenController {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString playlistId READ playlistId WRITE setPlaylistId NOTIFY playlistIdChanged)
  Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
  Q_PROPERTY(bool hasPlaylist READ hasPlaylist NOTIFY playlistChanged)
  Q_PROPERTY(QString name READ name NOTIFY playlistChanged)
  Q_PROPERTY(SongRowsModel *songs READ songsModel CONSTANT)

 public:
  explicit PlaylistDetailController(QObject *parent = nullptr);

  QString playlistId() const { return m_playlistId; }
  void setPlaylistId(const QString &id);
  bool loading() const { return m_loading; }
  bool hasPlaylist() const { return m_playlist.has_value(); }
  QString name() const { return m_playlist ? m_playlist->name() : QString(); }
  SongRowsModel *songsModel() { return &m_rows; }
  const std::optional<Playlist> &playlist() const { return m_playlist; }
  const QList<Song> &songs() const { return m_songs; }
  const QSet<QString> &favoriteIds() const { return m_favoriteIds; }

  Q_INVOKABLE void start();
  Q_INVOKABLE void reload();
  Q_INVOKABLE void play(int index);
  Q_INVOKABLE void toggleLike(int index);
  Q_INVOKABLE void removeAt(int index);
  // Moves the row at `from` to `to` (a drag by the handle, or Alt with an arrow key); the new
  // order is stored.
  Q_INVOKABLE void moveRow(int from, int to);
  // Asks where to save the playlist and writes it there as an M3U8 file.
  Q_INVOKABLE void exportPlaylist();
  Q_INVOKABLE void rename(const QString &name);
  // After the delete dialog answered yes; emits closeRequested when done.
  Q_INVOKABLE void deletePlaylist();

  // Shows the playlist once every change stored so far has been read.
  QCoro::Task<> load();
  QCoro::Task<> like(Song song);
  QCoro::Task<> remove(Song song);
  QCoro::Task<> move(int from, int to);
  QCoro::Task<> exportTo(QString path);
  QCoro::Task<> exportWithPicker();
  QCoro::Task<> renameTo(QString name);
  QCoro::Task<> deleteIt();

  // The stored id that stands for a shown song: the first of `storedIds` equal to `songId`,
  // to "server_" + `songId`, or that with "server_" in front equals `songId`; else `songId`.
  static QString storedIdFor(const QStringList &storedIds, const QString &songId);

 signals:
  void playlistIdChanged();
  void loadingChanged();
  void playlistChanged();
  void closeRequested();

 private:
  void connectLibrary(Library &library) override;
  // Shows the playlist as the library holds it now.
  QCoro::Task<> show();
  void setLoading(bool value);

  QString m_playlistId;
  std::optional<Playlist> m_playlist;
  QList<Song> m_songs;
  QSet<QString> m_favoriteIds;
  SongRowsModel m_rows;
  bool m_loading = true;
};
