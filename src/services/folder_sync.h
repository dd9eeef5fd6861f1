#pragma once

#include "models/local_song.h"
#include "services/song_files.h"

#include <QFuture>
#include <QList>
#include <QPromise>
#include <QSet>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class SettingsService;
class SongsFolder;

// The result of one folder sync: the songs it created, in the order the walk met their files.
struct FolderSync {
  QList<LocalSong> added;
};

// A place in the process-wide queue of folder syncs (and library migrations): `previous`
// completes when everything queued before has finished; the place is given up when this goes
// away, whatever happened meanwhile.
struct SyncQueuePlace {
  SyncQueuePlace();
  ~SyncQueuePlace();
  SyncQueuePlace(const SyncQueuePlace &) = delete;
  SyncQueuePlace &operator=(const SyncQueuePlace &) = delete;

  std::shared_ptr<QPromise<void>> done = std::make_shared<QPromise<void>>();
  std::optional<QFuture<void>> previous;

  // Forgets the queue (for tests that need a fresh program run).
  static void reset();
};

// The audio files of one root, in the order the walk met them (cache left-overs and other
// names skipped).
struct RootListing {
  QStringList files;
  QList<SongFiles::FileStamp> stamps;  // one per file, when the tags are read
  bool complete = true;                // false when the walk ended at an error
};

// Lists the audio files of `root` (worker thread); also adds every listed file to `seen`
// (which belongs to this job while it runs).
RootListing listAudioFiles(const QString &root, QSet<QString> *seen, bool withStamps);
// Whether a listing tells which files are gone: the walk ended and met songs.
bool listedInFull(const RootListing &listing);
// The roots whose listing cannot tell a gone file from a folder that is not there: the walk
// failed (missing, unreadable, cut short) or met no song at all.
QStringList unavailableRoots(const QStringList &roots, const QList<RootListing> &listings);

// The folder sync: brings the audio files of the songs folder into the active profile's
// library, follows files that moved inside it, reads their tags when the songs show them,
// cleans the library of files that are gone and tells SongsFolderStatus whether the folder can
// be used.
class FolderSyncer {
 public:
  FolderSyncer(SettingsService &settings, SongsFolder &folder) : m_settings(settings), m_folder(folder) {}

  // Queues one sync behind every sync already queued (process-wide) and completes with this
  // sync's own result; a failed sync, or one whose owner expired (`alive`) while it waited,
  // gives an empty result.
  QCoro::Task<FolderSync> sync(std::weak_ptr<const int> alive);

 private:
  QCoro::Task<FolderSync> run();

  SettingsService &m_settings;
  SongsFolder &m_folder;
};
