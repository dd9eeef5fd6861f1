#pragma once

#include "models/playlist.h"
#include "services/store_access.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

// A set of texts that keeps the order the texts were first added in.
class OrderedIdSet {
 public:
  OrderedIdSet() = default;
  explicit OrderedIdSet(const QStringList &ids);

  bool contains(const QString &id) const { return m_set.contains(id); }
  const QStringList &values() const { return m_values; }
  qsizetype size() const { return m_values.size(); }
  bool isEmpty() const { return m_values.isEmpty(); }
  QStringList::const_iterator begin() const { return m_values.cbegin(); }
  QStringList::const_iterator end() const { return m_values.cend(); }

 private:
  QStringList m_values;
  QSet<QString> m_set;
};

// The collections of the active profile: its playlists and liked songs. Keeps no state: every
// operation reads the stored value at the time of the call and writes back a whole new value.
// A stored collection that cannot be decoded reads as empty; before a write replaces it, its
// old content is set aside.
class Collections : public StoreAccess {
 public:
  using StoreAccess::StoreAccess;

  QCoro::Task<QList<Playlist>> getPlaylists();
  QCoro::Task<std::optional<Playlist>> getPlaylist(QString playlistId);
  QCoro::Task<Playlist> createPlaylist(QString name);
  QCoro::Task<> renamePlaylist(QString playlistId, QString newName);
  QCoro::Task<> deletePlaylist(QString playlistId);
  QCoro::Task<> addSongToPlaylist(QString playlistId, QString songId);
  QCoro::Task<> removeSongFromPlaylist(QString playlistId, QString songId);
  // Appends the ids the playlist does not hold yet, in order, each once (one read, one write).
  QCoro::Task<> addSongsToPlaylist(QString playlistId, QStringList songIds);
  // Moves the first `songId` of the playlist to where the first `targetId` is (the others keep
  // their order). Nothing is written when either is missing or both are the same place.
  QCoro::Task<> movePlaylistSong(QString playlistId, QString songId, QString targetId);

  QCoro::Task<OrderedIdSet> getFavoriteIdsSet();
  QCoro::Task<> setFavorite(QString songId, bool liked);

  // Removes the exact id from the active profile's liked songs and playlists.
  void removeSongId(const QString &songId);
  // Removes every form of every id in `ids` from the liked songs and playlists of every profile.
  void removeFromAllProfiles(const QStringList &ids);

 private:
  struct LoadedPlaylists;

  LoadedPlaylists loadPlaylists(const QString &key) const;
  void savePlaylists(const QString &key, const QList<Playlist> &playlists, const LoadedPlaylists &from);
  // Load the active profile's playlists, change them, save them.
  void editPlaylists(const std::function<void(QList<Playlist> &)> &edit);
  // The same on the first playlist with the id (the list is saved also when there is none).
  void editPlaylist(const QString &playlistId, const std::function<void(Playlist &)> &edit);
};
