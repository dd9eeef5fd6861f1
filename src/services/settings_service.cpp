/*
 * Passes settings and library operations on to three classes given the same store pointer: plain
 * settings go to Preferences, playlists and liked ids to Collections, and song records, stored
 * paths and their maintenance to LibraryRecords. Nothing here checks, converts or caches a value.
 * Apart from one coroutine, removeSongIdFromCollections, the members are ordinary functions that
 * return the task of the class they call, so results and failures reach the caller through that
 * task.
 */
#include "services/settings_service.h"

#include <utility>

// Each operation is that of the class its concern belongs to.

SettingsService::SettingsService(PreferenceStore *store)
    : m_preferences(store), m_collections(store), m_records(store) {}

QCoro::Task<QList<Playlist>> SettingsService::getPlaylists() {
  // The task is returned, not awaited, so this function is no coroutine and has no frame of its
  // own. A body that comes to need co_await must end in co_return too, since C++ forbids a plain
  // return in a coroutine.
  return m_collections.getPlaylists();
}

QCoro::Task<std::optional<Playlist>> SettingsService::getPlaylist(QString playlistId) {
  // The parameter is gone once this function returns, which can be before the task is done. The
  // operation behind the call must therefore hold its own value, not a reference to this one; the
  // move gives it the text without a copy.
  return m_collections.getPlaylist(std::move(playlistId));
}

QCoro::Task<Playlist> SettingsService::createPlaylist(QString name) {
  return m_collections.createPlaylist(std::move(name));
}

QCoro::Task<> SettingsService::renamePlaylist(QString playlistId, QString newName) {
  return m_collections.renamePlaylist(std::move(playlistId), std::move(newName));
}

QCoro::Task<> SettingsService::deletePlaylist(QString playlistId) {
  return m_collections.deletePlaylist(std::move(playlistId));
}

QCoro::Task<> SettingsService::addSongToPlaylist(QString playlistId, QString songId) {
  return m_collections.addSongToPlaylist(std::move(playlistId), std::move(songId));
}

QCoro::Task<> SettingsService::removeSongFromPlaylist(QString playlistId, QString songId) {
  return m_collections.removeSongFromPlaylist(std::move(playlistId), std::move(songId));
}

QCoro::Task<> SettingsService::addSongsToPlaylist(QString playlistId, QStringList songIds) {
  return m_collections.addSongsToPlaylist(std::move(playlistId), std::move(songIds));
}

QCoro::Task<> SettingsService::movePlaylistSong(QString playlistId, QString songId, QString targetId) {
  // All three arguments are QStrings, so the compiler cannot notice two of them swapped: playlist
  // first, then the song to move, then the target.
  return m_collections.movePlaylistSong(std::move(playlistId), std::move(songId), std::move(targetId));
}

QCoro::Task<OrderedIdSet> SettingsService::getFavoriteIdsSet() {
  return m_collections.getFavoriteIdsSet();
}

QCoro::Task<> SettingsService::setFavorite(QString songId, bool liked) {
  return m_collections.setFavorite(std::move(songId), liked);
}

QCoro::Task<QString> SettingsService::getServerAddress() {
  return m_preferences.getServerAddress();
}

QCoro::Task<> SettingsService::setServerAddress(QString address) {
  return m_preferences.setServerAddress(std::move(address));
}

QCoro::Task<std::optional<QString>> SettingsService::getMusicDirectory() {
  // The optional lets a caller tell "no folder stored" from a folder path.
  return m_preferences.getMusicDirectory();
}

QCoro::Task<qint64> SettingsService::getMaxDownloadMegabytes() {
  return m_preferences.getMaxDownloadMegabytes();
}

QCoro::Task<> SettingsService::setMaxDownloadMegabytes(qint64 megabytes) {
  // No range check happens here: 0 or a negative number is passed on as it is, and the limit then
  // reads back as the default of 4096.
  return m_preferences.setMaxDownloadMegabytes(megabytes);
}

QCoro::Task<> SettingsService::setMusicDirectory(QString folder) {
  return m_preferences.setMusicDirectory(std::move(folder));
}

QCoro::Task<> SettingsService::clearMusicDirectory() {
  return m_preferences.clearMusicDirectory();
}

QCoro::Task<bool> SettingsService::getSongDetailsFromTags() {
  return m_preferences.getSongDetailsFromTags();
}

QCoro::Task<> SettingsService::setSongDetailsFromTags(bool on) {
  return m_preferences.setSongDetailsFromTags(on);
}

QCoro::Task<QString> SettingsService::getSongSortOrder() {
  return m_preferences.getSongSortOrder();
}

QCoro::Task<> SettingsService::setSongSortOrder(QString order) {
  // The text is not checked against the known orders. A misspelt one raises no error here and
  // later reads as "added".
  return m_preferences.setSongSortOrder(std::move(order));
}

QCoro::Task<QString> SettingsService::getMusicView() { return m_preferences.getMusicView(); }

// Unchecked as well: an unknown view later reads as "songs".
QCoro::Task<> SettingsService::setMusicView(QString view) { return m_preferences.setMusicView(std::move(view)); }

QCoro::Task<bool> SettingsService::isLibraryMigratedV2() {
  return m_preferences.isLibraryMigratedV2();
}

QCoro::Task<> SettingsService::setLibraryMigratedV2() {
  // Takes no argument, so through this class the flag can be set but not taken back.
  return m_preferences.setLibraryMigratedV2();
}

QCoro::Task<QList<boost::json::object>> SettingsService::getLocalSongsRaw() {
  // Answers the entries as JSON objects, where getLocalSongs answers them as LocalSong values.
  return m_records.getLocalSongsRaw();
}

QCoro::Task<QList<LocalSong>> SettingsService::getLocalSongs(SeenFiles seen) {
  return m_records.getLocalSongs(std::move(seen));
}

QCoro::Task<> SettingsService::addLocalSong(LocalSong song) {
  return m_records.addLocalSong(std::move(song));
}

QCoro::Task<> SettingsService::addLocalSongs(QList<LocalSong> songs) {
  return m_records.addLocalSongs(std::move(songs));
}

QCoro::Task<> SettingsService::removeLocalSong(QString id) {
  return m_records.removeLocalSong(std::move(id));
}

QCoro::Task<> SettingsService::setLocalSongDetails(QList<SongFileDetails> details) {
  return m_records.setLocalSongDetails(std::move(details));
}

QCoro::Task<> SettingsService::setLocalSongPrints(QList<SongFilePrint> prints) {
  return m_records.setLocalSongPrints(prints);
}

QCoro::Task<QStringList> SettingsService::getDownloadedSongIds() {
  return m_records.getDownloadedSongIds();
}

QCoro::Task<> SettingsService::addDownloadedSong(QString serverSongId) {
  return m_records.addDownloadedSong(std::move(serverSongId));
}

QCoro::Task<QMap<QString, QString>> SettingsService::getDownloadedSongMeta() {
  // Nothing is caught here, so a DecodeError reaches whoever awaits the task.
  return m_records.getDownloadedSongMeta();
}

QCoro::Task<> SettingsService::saveDownloadedSongMeta(QString serverSongId, QString title, QString artist,
                                                      QString album, QString localPath) {
  // Five QStrings in a row: keep the order id, title, artist, album, path, because a swap would
  // compile and store the wrong text under a name.
  return m_records.saveDownloadedSongMeta(std::move(serverSongId), std::move(title), std::move(artist),
                                          std::move(album), std::move(localPath));
}

QCoro::Task<QHash<QString, Song>> SettingsService::getStreamedMeta() {
  return m_records.getStreamedMeta();
}

QCoro::Task<> SettingsService::saveStreamedMeta(Song song) {
  return m_records.saveStreamedMeta(std::move(song));
}

QCoro::Task<> SettingsService::removeStreamedMeta(QString songId) {
  return m_records.removeStreamedMeta(std::move(songId));
}

QCoro::Task<QList<Song>> SettingsService::resolvePlaylistToSongs(QString playlistId) {
  // Goes to LibraryRecords although playlists belong to Collections, because the ids have to be
  // matched with library entries and streamed metadata to become songs. The liked songs below take
  // the same way.
  return m_records.resolvePlaylistToSongs(std::move(playlistId));
}

QCoro::Task<QList<Song>> SettingsService::getFavoriteSongs() {
  return m_records.getFavoriteSongs();
}

QCoro::Task<> SettingsService::removeSongIdFromCollections(QString songId) {
  m_collections.removeSongId(songId);
  // songId is a parameter of this coroutine, so it lives in the coroutine's frame until this await
  // is over.
  co_await m_records.removeStreamedMeta(songId);
}

QCoro::Task<int> SettingsService::cleanupLibrary(SeenFiles seen, QStringList unavailableFolders) {
  // Takes the same arguments as cleanLibrary but answers only a count. A caller that has to know
  // which unavailable folders held entries back needs cleanLibrary.
  return m_records.cleanupLibrary(std::move(seen), std::move(unavailableFolders));
}

QCoro::Task<SettingsService::LibraryCleanup> SettingsService::cleanLibrary(SeenFiles seen,
                                                                            QStringList unavailableFolders) {
  return m_records.cleanLibrary(std::move(seen), std::move(unavailableFolders));
}

QCoro::Task<> SettingsService::migrateStoredPaths(QString oldFolder, QString newFolder) {
  return m_records.migrateStoredPaths(std::move(oldFolder), std::move(newFolder));
}

QCoro::Task<> SettingsService::rewriteMovedPaths(QList<SongFileMove> moves) {
  return m_records.rewriteMovedPaths(std::move(moves));
}

QCoro::Task<QList<SongFileMove>> SettingsService::getPendingMoves() {
  return m_records.getPendingMoves();
}

QCoro::Task<> SettingsService::setPendingMoves(QList<SongFileMove> moves) {
  return m_records.setPendingMoves(std::move(moves));
}

QCoro::Task<> SettingsService::persist() {
  // Only the completion of this task says that the writes are on disk; a caller that does not
  // await it learns nothing about them.
  return m_records.persist();
}
