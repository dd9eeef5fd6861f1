#pragma once

#include "models/local_song.h"
#include "models/playlist.h"
#include "models/song.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <boost/json.hpp>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class PreferenceStore;

// Files a caller has just seen on disk, by their exact paths as the listing gave them. An
// existence test of the library records answers yes for these without asking the disk again.
using SeenFiles = std::shared_ptr<const QSet<QString>>;

// A song file moved from one path to another (the library migrations).
struct SongFileMove {
  QString from;
  QString to;
};

// The tag details read from the song file at `path`.
struct SongFileDetails {
  QString path;
  SongDetails details;
};

// The fingerprint of the song file at `path`.
struct SongFilePrint {
  QString path;
  FilePrint print;
};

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

// The access layer to the preference store: the active profile's playlists, liked songs and
// library records, the plain settings, and the maintenance of the library records. The
// collections and plain settings are implemented in settings_service.cpp, the library records
// and their upkeep in library_records.cpp.
// Keeps no state of its own: every operation reads the active profile and the stored value
// at the time of the call and writes back a whole new value, so any number of instances
// behave alike. Operations complete on the UI thread; file-existence tests run on a worker.
//
// A stored collection that cannot be decoded reads as empty (or fails, see each operation);
// before a write replaces such a value, its old content is kept in the store file's
// set_aside table (never read back as a preference) and the crash log says so.
class SettingsService {
 public:
  static inline const QString kDefaultServerAddress = QStringLiteral("http://127.0.0.1:3000");

  // Key names; per-profile keys are the prefix followed directly by the profile id.
  static inline const QString kActiveProfileKey = QStringLiteral("active_profile");
  static inline const QString kDefaultProfileId = QStringLiteral("default");
  static inline const QString kPlaylistsPrefix = QStringLiteral("playlists_");
  static inline const QString kFavoritesPrefix = QStringLiteral("favorite_songs_");
  static inline const QString kLocalSongsPrefix = QStringLiteral("local_songs_");
  static inline const QString kDownloadedSongsPrefix = QStringLiteral("downloaded_songs_");
  static inline const QString kDownloadedMetaPrefix = QStringLiteral("downloaded_songs_meta_");
  static inline const QString kStreamedMetaPrefix = QStringLiteral("streamed_songs_meta_");
  static inline const QString kServerAddressKey = QStringLiteral("server_address");
  static inline const QString kMusicDirectoryKey = QStringLiteral("music_directory");
  static inline const QString kLibraryMigratedKey = QStringLiteral("library_migrated_v2");
  static inline const QString kPendingMovesKey = QStringLiteral("library_migration_moves");
  static inline const QString kSongDetailsFromTagsKey = QStringLiteral("song_details_from_tags");
  static inline const QString kSongSortPrefix = QStringLiteral("song_sort_");

  // `store` is for tests; by default the process-wide PreferenceStore::instance() is used.
  explicit SettingsService(PreferenceStore *store = nullptr);
  // The store this service reads and writes.
  PreferenceStore *preferenceStore() const { return store(); }

  // Playlists of the active profile.
  QCoro::Task<QList<Playlist>> getPlaylists();
  QCoro::Task<std::optional<Playlist>> getPlaylist(QString playlistId);
  QCoro::Task<Playlist> createPlaylist(QString name);
  QCoro::Task<> renamePlaylist(QString playlistId, QString newName);
  QCoro::Task<> deletePlaylist(QString playlistId);
  QCoro::Task<> addSongToPlaylist(QString playlistId, QString songId);
  QCoro::Task<> removeSongFromPlaylist(QString playlistId, QString songId);

  // Liked songs of the active profile.
  QCoro::Task<OrderedIdSet> getFavoriteIdsSet();
  QCoro::Task<> setFavorite(QString songId, bool liked);

  // Plain settings.
  QCoro::Task<QString> getServerAddress();
  QCoro::Task<> setServerAddress(QString address);
  QCoro::Task<std::optional<QString>> getMusicDirectory();
  // The largest download accepted, in megabytes ("max_download_mb"; 4096 when unset or not a
  // positive number).
  QCoro::Task<qint64> getMaxDownloadMegabytes();
  QCoro::Task<> setMaxDownloadMegabytes(qint64 megabytes);
  static constexpr qint64 kDefaultMaxDownloadMegabytes = 4096;
  QCoro::Task<> setMusicDirectory(QString folder);
  // Forgets the stored music folder: the default songs folder is used again.
  QCoro::Task<> clearMusicDirectory();
  // Whether the songs show the details read from their tags (off unless set). Off hides the
  // stored details without deleting them.
  QCoro::Task<bool> getSongDetailsFromTags();
  QCoro::Task<> setSongDetailsFromTags(bool on);
  // The order the active profile's song lists are shown in ("song_sort_" + profile id): "added"
  // (the stored order, when unset or unknown), "title", "artist" or "album".
  QCoro::Task<QString> getSongSortOrder();
  QCoro::Task<> setSongSortOrder(QString order);
  QCoro::Task<bool> isLibraryMigratedV2();
  QCoro::Task<> setLibraryMigratedV2();

  // Local songs of the active profile. A stored list that cannot be decoded is set aside and
  // rebuilt from what can still be read in it and the downloaded songs (library_records.cpp).
  QCoro::Task<QList<boost::json::object>> getLocalSongsRaw();
  QCoro::Task<QList<LocalSong>> getLocalSongs(SeenFiles seen = {});
  QCoro::Task<> addLocalSong(LocalSong song);
  // Same result as addLocalSong for each song in order, with one read and one write.
  QCoro::Task<> addLocalSongs(QList<LocalSong> songs);
  QCoro::Task<> removeLocalSong(QString id);
  // Stores the tag details of the active profile's entries for these files (matched by their
  // comparison form), in one write; other members of the entries stay as they are.
  QCoro::Task<> setLocalSongDetails(QList<SongFileDetails> details);
  // The same for the fingerprints of the files' audio (under "print").
  QCoro::Task<> setLocalSongPrints(QList<SongFilePrint> prints);

  // Songs downloaded from the companion server.
  QCoro::Task<QStringList> getDownloadedSongIds();
  QCoro::Task<> addDownloadedSong(QString serverSongId);
  // Server song id -> JSON text of {"title","artist","album","localPath"}. Throws DecodeError.
  QCoro::Task<QMap<QString, QString>> getDownloadedSongMeta();
  QCoro::Task<> saveDownloadedSongMeta(QString serverSongId, QString title, QString artist, QString album,
                                      QString localPath);

  // Metadata of streamed songs that a collection names. Never fails on bad stored data.
  QCoro::Task<QHash<QString, Song>> getStreamedMeta();
  QCoro::Task<> saveStreamedMeta(Song song);
  QCoro::Task<> removeStreamedMeta(QString songId);

  // Collections as playable songs (active profile). A stored library that cannot be decoded
  // counts as empty here, so the streamed songs of a collection still show.
  QCoro::Task<QList<Song>> resolvePlaylistToSongs(QString playlistId);
  QCoro::Task<QList<Song>> getFavoriteSongs();

  // Maintenance.
  QCoro::Task<> removeSongIdFromCollections(QString songId);  // active profile, exact id
  // All profiles; answers the number of entries dropped. An entry whose file lies in one of
  // `unavailableFolders` (missing, or not listed in full) is kept even when its file is not there.
  QCoro::Task<int> cleanupLibrary(SeenFiles seen = {}, QStringList unavailableFolders = {});
  // The same, also telling in which of `unavailableFolders` an entry was kept only because it
  // lies there (in any profile).
  struct LibraryCleanup {
    int dropped = 0;
    QStringList keptIn;
  };
  QCoro::Task<LibraryCleanup> cleanLibrary(SeenFiles seen, QStringList unavailableFolders);
  // All profiles. A profile whose stored library cannot be decoded is skipped (its value stays
  // as it is, and a copy is set aside); the others are still rewritten.
  QCoro::Task<> migrateStoredPaths(QString oldFolder, QString newFolder);
  // Points every stored path (library entries and downloaded-song metadata of all profiles)
  // that names a moved file's old place at its new place, in one pass; paths are compared in
  // their comparison form. Undecodable profiles are skipped as above.
  QCoro::Task<> rewriteMovedPaths(QList<SongFileMove> moves);
  // The moves a library migration has planned and not yet followed in the stored paths
  // (global key "library_migration_moves"); an empty list clears it.
  QCoro::Task<QList<SongFileMove>> getPendingMoves();
  QCoro::Task<> setPendingMoves(QList<SongFileMove> moves);
  // Completes when every write made so far is on disk (waits on a worker thread).
  QCoro::Task<> persist();

 private:
  struct LoadedPlaylists;
  struct LoadedStreamedMeta;
  // A stored list of texts; `undecodable` says why the value could not be read whole.
  struct LoadedList {
    QStringList list;
    QString undecodable;
  };

  PreferenceStore *store() const;
  // Sets the member `name` of the active profile's entries for these files (matched by their
  // comparison form) to the given values, in one write; other members stay as they are.
  QCoro::Task<> setLocalSongMember(std::string_view name, QHash<QString, boost::json::value> byPath);
  QString profileId() const;

  QCoro::Task<QList<LocalSong>> readableLocalSongs();
  LoadedPlaylists loadPlaylists(const QString &key) const;
  void savePlaylists(const QString &key, const QList<Playlist> &playlists, const LoadedPlaylists &from);
  // Load the active profile's playlists, change them, save them.
  void editPlaylists(const std::function<void(QList<Playlist> &)> &edit);
  // The same on the first playlist with the id (the list is saved also when there is none).
  void editPlaylist(const QString &playlistId, const std::function<void(Playlist &)> &edit);
  LoadedList loadList(const QString &key) const;
  void saveList(const QString &key, const QStringList &list, const LoadedList &from);
  LoadedStreamedMeta loadStreamedMeta(const QString &key) const;
  void saveStreamedMetaMembers(const QString &key, const LoadedStreamedMeta &meta);
  QString requireText(const QString &key, const QString &fallback) const;
  boost::json::array loadLocalSongsArray(const QString &key) const;
  // Keeps the current value of `key` where no preference scan sees it, before a write
  // replaces a value that could not be decoded; logs it once.
  void preserveUndecodable(const QString &key, const QString &why);

  // Rewrites the stored paths of every profile: `rewrite` answers the new path of a stored
  // path, or none to leave it.
  void rewriteStoredPaths(const std::function<std::optional<QString>(const QString &)> &rewrite);

  // Removes every form of every id in `ids` from the liked songs and playlists of every profile.
  void removeFromCollections(const QStringList &ids);
  void pruneStreamedMeta();

  PreferenceStore *m_store = nullptr;
};
