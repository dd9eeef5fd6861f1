#pragma once

#include "models/local_song.h"
#include "models/playlist.h"
#include "models/song.h"
#include "services/collections.h"
#include "services/library_records.h"
#include "services/preference_keys.h"
#include "services/preferences.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <boost/json.hpp>
#include <qcoro/qcorotask.h>

#include <optional>

class PreferenceStore;

// The access layer to the preference store: the active profile's playlists, liked songs and
// library records, the plain settings, and the maintenance of the library records. Each concern
// has a class of its own (Collections, Preferences, LibraryRecords), to which this forwards.
// Keeps no state of its own: every operation reads the active profile and the stored value
// at the time of the call and writes back a whole new value, so any number of instances
// behave alike. Operations complete on the UI thread; file-existence tests run on a worker.
//
// A stored collection that cannot be decoded reads as empty (or fails, see each operation);
// before a write replaces such a value, its old content is kept in the store file's
// set_aside table (never read back as a preference) and the crash log says so.
class SettingsService {
 public:
  static inline const QString kDefaultServerAddress = Preferences::kDefaultServerAddress;

  // Key names; per-profile keys are the prefix followed directly by the profile id.
  static inline const QString kActiveProfileKey = PreferenceKeys::kActiveProfile;
  static inline const QString kDefaultProfileId = QString::fromLatin1(PreferenceKeys::kDefaultProfileId);
  static inline const QString kPlaylistsPrefix = PreferenceKeys::kPlaylists.prefixText();
  static inline const QString kFavoritesPrefix = PreferenceKeys::kFavorites.prefixText();
  static inline const QString kLocalSongsPrefix = PreferenceKeys::kLocalSongs.prefixText();
  static inline const QString kDownloadedSongsPrefix = PreferenceKeys::kDownloadedSongs.prefixText();
  static inline const QString kDownloadedMetaPrefix = PreferenceKeys::kDownloadedMeta.prefixText();
  static inline const QString kStreamedMetaPrefix = PreferenceKeys::kStreamedMeta.prefixText();
  static inline const QString kServerAddressKey = PreferenceKeys::kServerAddress;
  static inline const QString kMusicDirectoryKey = PreferenceKeys::kMusicDirectory;
  static inline const QString kLibraryMigratedKey = PreferenceKeys::kLibraryMigrated;
  static inline const QString kPendingMovesKey = PreferenceKeys::kPendingMoves;
  static inline const QString kSongDetailsFromTagsKey = PreferenceKeys::kSongDetailsFromTags;
  static inline const QString kSongSortPrefix = PreferenceKeys::kSongSort.prefixText();

  // `store` is for tests; by default the process-wide PreferenceStore::instance() is used.
  explicit SettingsService(PreferenceStore *store = nullptr);
  // The store this service reads and writes.
  PreferenceStore *preferenceStore() const { return m_records.store(); }

  // Playlists of the active profile.
  QCoro::Task<QList<Playlist>> getPlaylists();
  QCoro::Task<std::optional<Playlist>> getPlaylist(QString playlistId);
  QCoro::Task<Playlist> createPlaylist(QString name);
  QCoro::Task<> renamePlaylist(QString playlistId, QString newName);
  QCoro::Task<> deletePlaylist(QString playlistId);
  QCoro::Task<> addSongToPlaylist(QString playlistId, QString songId);
  QCoro::Task<> removeSongFromPlaylist(QString playlistId, QString songId);
  QCoro::Task<> addSongsToPlaylist(QString playlistId, QStringList songIds);
  QCoro::Task<> movePlaylistSong(QString playlistId, QString songId, QString targetId);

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
  static constexpr qint64 kDefaultMaxDownloadMegabytes = Preferences::kDefaultMaxDownloadMegabytes;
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
  // How the active profile's music is shown on Home ("music_view_" + profile id): "songs" (when
  // unset or unknown), "albums", "artists", "genres" or "folders".
  QCoro::Task<QString> getMusicView();
  QCoro::Task<> setMusicView(QString view);
  QCoro::Task<bool> isLibraryMigratedV2();
  QCoro::Task<> setLibraryMigratedV2();

  // Local songs of the active profile. A stored list that cannot be decoded is set aside and
  // rebuilt from what can still be read in it and the downloaded songs (LibraryRecords).
  QCoro::Task<QList<boost::json::object>> getLocalSongsRaw();
  QCoro::Task<QList<LocalSong>> getLocalSongs(SeenFiles seen = {});
  void prepareLocalSongs(const QString &profileId) { m_records.prepareLocalSongs(profileId); }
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
  using LibraryCleanup = ::LibraryCleanup;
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
  Preferences m_preferences;
  Collections m_collections;
  LibraryRecords m_records;
};
