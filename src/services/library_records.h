#pragma once

#include "models/file_print.h"
#include "models/local_song.h"
#include "models/song.h"
#include "models/song_details.h"
#include "services/collections.h"
#include "services/preferences.h"
#include "services/store_access.h"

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
#include <string_view>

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

// What a clean-up of the library did: the number of entries dropped, and the unavailable
// folders in which an entry was kept only because it lies there.
struct LibraryCleanup {
  int dropped = 0;
  QStringList keptIn;
};

// The library records of every profile: the songs of the songs folder, the songs downloaded
// from the companion server and their details, the details of streamed songs that a collection
// names, the collections resolved to playable songs, and their upkeep (the clean-up and the
// stored paths rewritten after songs moved).
// Keeps no state: every operation reads the active profile and the stored value at the time of
// the call and writes back a whole new value. Operations complete on the UI thread; decoding
// large libraries and file-existence tests run on a worker. A stored library that cannot be
// decoded is set aside and rebuilt from what can still be read in it and the downloaded songs.
// (The one note kept, m_cleanRead, only spares a clean-up reading a library read just before.)
namespace LibraryText {
struct Change;
}

class LibraryRecords : public StoreAccess {
 public:
  explicit LibraryRecords(PreferenceStore *store = nullptr)
      : StoreAccess(store), m_preferences(store), m_collections(store) {}

  QCoro::Task<QList<boost::json::object>> getLocalSongsRaw();
  QCoro::Task<QList<LocalSong>> getLocalSongs(SeenFiles seen = {});
  // Starts reading `profileId`'s songs now (at start, before the window is made): its next
  // getLocalSongs() takes that read's answer when the stored list and the song-details setting
  // are still as they were.
  void prepareLocalSongs(const QString &profileId);
  QCoro::Task<> addLocalSong(LocalSong song);
  QCoro::Task<> addLocalSongs(QList<LocalSong> songs);
  QCoro::Task<> removeLocalSong(QString id);
  QCoro::Task<> setLocalSongDetails(QList<SongFileDetails> details);
  QCoro::Task<> setLocalSongPrints(QList<SongFilePrint> prints);

  QCoro::Task<QStringList> getDownloadedSongIds();
  QCoro::Task<> addDownloadedSong(QString serverSongId);
  QCoro::Task<QMap<QString, QString>> getDownloadedSongMeta();
  QCoro::Task<> saveDownloadedSongMeta(QString serverSongId, QString title, QString artist, QString album,
                                      QString localPath);

  QCoro::Task<QHash<QString, Song>> getStreamedMeta();
  QCoro::Task<> saveStreamedMeta(Song song);
  QCoro::Task<> removeStreamedMeta(QString songId);

  QCoro::Task<QList<Song>> resolvePlaylistToSongs(QString playlistId);
  QCoro::Task<QList<Song>> getFavoriteSongs();
  // The songs of a playlist's ids that can be played, each once, in its order: a streamed
  // song's stored details, else the library entry the id names (the later of equal ids).
  static QList<Song> playlistSongsIn(const QStringList &ids, const QList<LocalSong> &locals,
                                     const QHash<QString, Song> &streamed);
  // The same for liked ids (the first library entry of equal ids).
  static QList<Song> favoriteSongsIn(const QStringList &liked, const QList<LocalSong> &locals,
                                     const QHash<QString, Song> &streamed);

  QCoro::Task<int> cleanupLibrary(SeenFiles seen = {}, QStringList unavailableFolders = {});
  QCoro::Task<LibraryCleanup> cleanLibrary(SeenFiles seen, QStringList unavailableFolders);
  QCoro::Task<> migrateStoredPaths(QString oldFolder, QString newFolder);
  QCoro::Task<> rewriteMovedPaths(QList<SongFileMove> moves);
  QCoro::Task<QList<SongFileMove>> getPendingMoves();
  QCoro::Task<> setPendingMoves(QList<SongFileMove> moves);

 private:
  // Makes `change` (on a worker) to the active profile's stored library and writes its result
  // over the value it was made from (a value changed meanwhile is changed anew; a damaged one is
  // rebuilt first).
  QCoro::Task<> changeLocalSongs(std::function<LibraryText::Change(const StoredText &)> change);

  struct LoadedStreamedMeta;

  // Sets the member `name` of the active profile's entries for these files (matched by their
  // comparison form) to the given values, in one write; other members stay as they are.
  QCoro::Task<> setLocalSongMember(std::string_view name, QHash<QString, boost::json::value> byPath);
  QCoro::Task<QList<LocalSong>> readableLocalSongs();
  LoadedStreamedMeta loadStreamedMeta(const QString &key) const;
  void saveStreamedMetaMembers(const QString &key, const LoadedStreamedMeta &meta);
  boost::json::array loadLocalSongsArray(const QString &key) const;
  // Rewrites the stored paths of every profile: `rewrite` answers the new path of a stored
  // path, or none to leave it.
  void rewriteStoredPaths(const std::function<std::optional<QString>(const QString &)> &rewrite);
  void pruneStreamedMeta();

  Preferences m_preferences;
  Collections m_collections;
  // The library text a getLocalSongs(seen) found every entry of to survive a clean-up with
  // those seen files: until the text changes, the clean-up that follows with the same files
  // (a folder sync's) keeps that library without reading it again. Taken by the next clean-up.
  struct CleanRead {
    QString key;
    StoredText text;
    std::weak_ptr<const QSet<QString>> seen;
  };
  std::optional<CleanRead> m_cleanRead;
};
