#include "services/folder_sync.h"

#include "foundation/guarded.h"
#include "foundation/log.h"
#include "foundation/workers.h"
#include "models/song_paths.h"
#include "services/known_files.h"
#include "services/moved_files.h"
#include "services/settings_service.h"
#include "services/songs_folder.h"
#include "services/tag_reader.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <QtConcurrent/QtConcurrentMap>

#include <qcoro/qcorofuture.h>

#include <utility>

namespace fs = std::filesystem;
using namespace SongFiles;

namespace {

using Reason = SongsFolderStatus::Reason;

// Completion of the most recently queued sync (process-wide).
std::optional<QFuture<void>> &syncTail() {
  static std::optional<QFuture<void>> tail;
  return tail;
}

}  // namespace

SyncQueuePlace::SyncQueuePlace() {
  done->start();
  previous = std::exchange(syncTail(), done->future());
}

SyncQueuePlace::~SyncQueuePlace() { done->finish(); }

void SyncQueuePlace::reset() { syncTail().reset(); }

RootListing listAudioFiles(const QString &root, QSet<QString> *seen, bool withStamps) {
  RootListing listing;
  listing.complete = walkFiles(root, [&](QString &&path, const FileStamp &stamp) {
    const QStringView name = lastComponentView(path);
    if (SongPaths::isCacheLeftover(name) || !SongPaths::isAudioName(name)) return;
    listing.files.append(std::move(path));
    if (withStamps) listing.stamps.append(stamp);
  });
  seen->reserve(seen->size() + listing.files.size());  // grown once, not rehashed while growing
  for (const QString &path : std::as_const(listing.files)) seen->insert(path);
  return listing;
}

bool listedInFull(const RootListing &listing) { return listing.complete && !listing.files.isEmpty(); }

QStringList unavailableRoots(const QStringList &roots, const QList<RootListing> &listings) {
  QStringList unavailable;
  for (qsizetype i = 0; i < roots.size() && i < listings.size(); ++i)
    if (!listedInFull(listings[i])) unavailable.append(roots[i]);
  return unavailable;
}

namespace {

// A file whose tags are to be read.
struct TagJob {
  QString path;
  FileStamp stamp;
};

// Creates a song for every listed file whose normalised path is not in `known` yet (adding it
// there), numbered from `counter` on. `known` belongs to this job while it runs. When the
// listing has stamps, `tagJobs` gets one job per song, in the songs' order.
QList<LocalSong> songsForNewFiles(const RootListing &listing, KnownFiles *known, int counter,
                                  QList<TagJob> *tagJobs) {
  QList<LocalSong> songs;
  const QStringList &files = listing.files;
  const bool stamped = listing.stamps.size() == files.size();
  for (qsizetype i = 0; i < files.size(); ++i) {
    const QString &path = files[i];
    if (!known->add(path)) continue;
    if (stamped) tagJobs->append({path, listing.stamps[i]});
    QString id;
    id.reserve(40);
    id.append(QLatin1String("local_"))
        .append(QString::number(QDateTime::currentMSecsSinceEpoch()))
        .append(u'_')
        .append(QString::number(counter))
        .append(u'_')
        .append(randomSuffix());
    songs.append(LocalSong(id, fileNameWithoutExtension(lastComponent(path)), kDeviceArtist,
                           QString(), path));
    ++counter;
  }
  return songs;
}

// The tags of each job's file; a file whose tags cannot be read gets details with its stamp
// only (so it is not read again until it changes) and its path in `unreadable`.
struct TagResult {
  SongDetails details;
  bool readable = true;
};

TagResult readTagJob(const TagJob &job) {
  if (std::optional<SongDetails> details = TagReader::read(job.path, job.stamp.size, job.stamp.modifiedMs))
    return {std::move(*details), true};
  SongDetails stampOnly;
  stampOnly.fileSize = job.stamp.size;
  stampOnly.modifiedMs = job.stamp.modifiedMs;
  return {stampOnly, false};
}

// The known files whose stored details do not describe the file on disk any more (or that have
// none): their tags are read again. A listed file is looked up by its exact path first (the walk
// lists a stored file as it was stored); comparison forms are made only for the files not found
// that way (new files, files stored under another spelling). Each stored song has a comparison
// form of its own.
QList<TagJob> staleDetails(const QList<LocalSong> &stored, const QList<RootListing> &listings) {
  QHash<QString, const LocalSong *> byPath;
  byPath.reserve(stored.size());
  for (const LocalSong &song : stored) byPath.insert(song.path(), &song);
  std::optional<QHash<QString, const LocalSong *>> byForm;
  const auto storedSong = [&](const QString &file) -> const LocalSong * {
    if (const LocalSong *song = byPath.value(file)) return song;
    if (!byForm) {
      byForm.emplace();
      byForm->reserve(stored.size());
      for (const LocalSong &song : stored) byForm->insert(SongPaths::comparisonForm(song.path()), &song);
    }
    return byForm->value(SongPaths::comparisonForm(file));
  };
  QList<TagJob> jobs;
  for (const RootListing &listing : listings) {
    if (listing.stamps.size() != listing.files.size()) continue;
    for (qsizetype i = 0; i < listing.files.size(); ++i) {
      const FileStamp &stamp = listing.stamps[i];
      if (stamp.size < 0) continue;
      const LocalSong *song = storedSong(listing.files[i]);
      if (!song) continue;  // a new file: read when its song is made
      if (song->details() && song->details()->describes(stamp.size, stamp.modifiedMs)) continue;
      jobs.append({listing.files[i], stamp});
    }
  }
  return jobs;
}

// Reads the tags of every job, spread over the worker pool; completes on the calling thread.
QCoro::Task<QList<TagResult>> readTags(QList<TagJob> jobs) {
  if (jobs.isEmpty()) co_return QList<TagResult>();
  QFuture<TagResult> reading = QtConcurrent::mapped(&Workers::pool(), std::move(jobs), readTagJob);
  co_await reading;
  co_return reading.results();
}

// Writes one line to the crash log naming the files whose tags could not be read (their
// details record the file, so the same file is not read and reported again until it changes).
void reportUnreadableTags(const QStringList &paths) {
  if (paths.isEmpty()) return;
  constexpr qsizetype kNamed = 20;
  QString message = QStringLiteral("Tags could not be read from %1 file(s); they keep their file names as titles: ")
                        .arg(paths.size());
  message += QStringList(paths.mid(0, kNamed)).join(QStringLiteral(", "));
  if (paths.size() > kNamed) message += QStringLiteral(", …");
  Log::trouble(lcSync(), message, QStringLiteral("folder sync"));
}

// The walked roots as the moved-files step takes them.
QList<MovedFiles::WalkedRoot> walkedRoots(const QStringList &roots, const QList<RootListing> &listings) {
  QList<MovedFiles::WalkedRoot> walked;
  for (qsizetype i = 0; i < roots.size() && i < listings.size(); ++i)
    walked.append({roots[i], listings[i].files, listedInFull(listings[i])});
  return walked;
}

}  // namespace

// ---- the sync -----------------------------------------------------------------------------

QCoro::Task<FolderSync> FolderSyncer::sync(std::weak_ptr<const int> alive) {
  SyncQueuePlace place;
  // The queue is the process's: a service gone while its sync waited has nothing to sync.
  if (place.previous) co_await *place.previous;  // whatever its outcome
  if (alive.expired()) co_return FolderSync{};
  FolderSync result;
  try {
    result = co_await run();
  } catch (...) {
    qCDebug(lcSync, "folder sync failed: %s", qUtf8Printable(Guarded::describe(std::current_exception())));
    result = FolderSync{};
  }
  co_return result;
}

QCoro::Task<FolderSync> FolderSyncer::run() {
  QElapsedTimer timer;
  timer.start();
  const LocatedSongsFolder located = co_await m_folder.locate();
  const QStringList roots{located.path};
  FolderSync sync;
  qsizetype moved = 0;
  qsizetype failedFiles = 0;  // new files not stored, files whose tags could not be read
  // Every root is listed first. The files met there are known to exist, so reading the stored
  // library and the clean-up test only the stored paths the walk did not meet. The sets of
  // paths live on worker threads only: building, probing and freeing sets of a hundred
  // thousand paths would each be a long step on the UI thread.
  // With song details from tags, each file's size and time are noted too: a file is read again
  // only when they differ from what its stored details recorded.
  const bool withTags = co_await m_settings.getSongDetailsFromTags();
  auto listings = std::make_shared<QList<RootListing>>();
  auto seenPaths = std::make_shared<QSet<QString>>();
  for (const QString &root : roots) {
    auto listJob = Workers::run([root, seenPaths, withTags] { return listAudioFiles(root, seenPaths.get(), withTags); });
    listings->append(co_await listJob);
  }
  SeenFiles seen = std::move(seenPaths);

  std::optional<QList<LocalSong>> stored;
  try {
    stored = co_await m_settings.getLocalSongs(seen);
  } catch (...) {
  }
  if (stored) {
    QList<LocalSong> storedSongs = *stored;  // shared, for the fingerprints recorded at the end
    auto known = std::make_shared<KnownFiles>();
    auto knownJob = Workers::run([known, listings, withTags, songs = std::move(*stored)] {
      qsizetype total = songs.size();
      for (const RootListing &listing : std::as_const(*listings)) total += listing.files.size();
      QStringList paths;
      paths.reserve(songs.size());
      for (const LocalSong &song : songs) paths.append(song.path());
      known->setStored(std::move(paths), total);
      return withTags ? staleDetails(songs, *listings) : QList<TagJob>();
    });
    const QList<TagJob> stale = co_await knownJob;
    // Files renamed or moved inside the songs folder keep their entries (their ids, and so
    // their likes and playlist entries): only the paths change, and they are known now.
    const QList<SongFileMove> moves = co_await MovedFiles::follow(m_settings, walkedRoots(roots, *listings), known);
    moved = moves.size();
    QStringList unreadable;
    for (qsizetype r = 0; r < listings->size(); ++r) {
      const int counter = int(sync.added.size());
      auto songsJob = Workers::run([listings, r, known, counter] {
        QList<TagJob> tagJobs;
        QList<LocalSong> songs = songsForNewFiles(listings->at(r), known.get(), counter, &tagJobs);
        return std::make_pair(std::move(songs), std::move(tagJobs));
      });
      std::pair<QList<LocalSong>, QList<TagJob>> made = co_await songsJob;
      QList<LocalSong> songs = std::move(made.first);
      if (songs.isEmpty()) continue;
      if (made.second.size() == songs.size()) {
        QList<TagResult> tags = co_await readTags(std::move(made.second));
        auto attachJob = Workers::run([songs = std::move(songs), tags = std::move(tags)]() mutable {
          QStringList failed;
          for (qsizetype i = 0; i < songs.size() && i < tags.size(); ++i) {
            songs[i] = songs[i].withDetails(std::move(tags[i].details));
            if (!tags[i].readable) failed.append(songs[i].path());
          }
          return std::make_pair(std::move(songs), std::move(failed));
        });
        std::pair<QList<LocalSong>, QStringList> attached = co_await attachJob;
        songs = std::move(attached.first);
        unreadable += attached.second;
      }
      songs = co_await MovedFiles::withPrints(std::move(songs));
      bool written = false;
      try {
        // One write for all of this root's new songs; the stored list ends up exactly as if
        // each had been added on its own, in walk order.
        co_await m_settings.addLocalSongs(songs);
        written = true;
      } catch (...) {
      }
      if (!written) {  // a failed store write ends this root: none of its songs were stored
        failedFiles += songs.size();
        auto forget = Workers::run([known, songs] {
          for (const LocalSong &song : songs) known->remove(song.path());
        });
        co_await forget;
        continue;
      }
      if (sync.added.isEmpty()) {
        sync.added = songs;  // shared, not copied
      } else {
        sync.added += songs;
      }
    }
    Workers::release(std::move(known));
    if (!stale.isEmpty()) {
      const QList<TagResult> tags = co_await readTags(stale);
      QList<SongFileDetails> changed;
      changed.reserve(stale.size());
      for (qsizetype i = 0; i < stale.size() && i < tags.size(); ++i) {
        changed.append({stale[i].path, tags[i].details});
        if (!tags[i].readable) unreadable.append(stale[i].path);
      }
      try {
        co_await m_settings.setLocalSongDetails(std::move(changed));
      } catch (...) {
      }
    }
    failedFiles += unreadable.size();
    reportUnreadableTags(unreadable);
    try {
      co_await MovedFiles::rememberPrints(m_settings, std::move(storedSongs), seen);
    } catch (...) {
    }
  }
  // A root that is missing, could not be listed in full or holds no song at all (an
  // unmounted drive, a deleted folder created anew by songsDir) says nothing about its files:
  // the clean-up keeps their entries until it is back.
  // The same holds for a songs folder that cannot be used at all (a file in its place, a link
  // to nowhere, a drive not mounted) while new songs go to the fallback folder.
  QStringList unavailable = unavailableRoots(roots, *listings);
  if (located.problem && !unavailable.contains(located.problem->folder)) unavailable.append(located.problem->folder);
  const bool walkedInFull = listings->isEmpty() || listings->first().complete;
  Workers::release(std::move(listings));
  SettingsService::LibraryCleanup cleanup;
  try {
    cleanup = co_await m_settings.cleanLibrary(seen, unavailable);
  } catch (...) {
  }
  // (The clean-up's own copy goes as this turn unwinds: this one is let go of after it.)
  Workers::releaseAfterThisTurn(std::move(seen));
  // What the window tells: why the folder cannot be used, or that the songs stored from it
  // are not in it (emptied, or not readable in full), which the clean-up found.
  std::optional<SongsFolderStatus::Problem> problem = located.problem;
  if (problem) {
    problem->songsKept = cleanup.keptIn.contains(problem->folder);
  } else if (cleanup.keptIn.contains(located.path)) {
    problem = SongsFolderStatus::Problem{located.path, walkedInFull ? Reason::Emptied : Reason::Unreadable, QString(),
                                         true};
  }
  qCDebug(lcSync, "folder sync of %s: %lld added, %d removed, %lld moved, %lld failed in %lld ms%s%s",
          qUtf8Printable(located.path), qlonglong(sync.added.size()), cleanup.dropped, qlonglong(moved), qlonglong(failedFiles),
          timer.elapsed(), stored ? "" : "; the stored library could not be read",
          problem ? "; the songs folder cannot be used as it is" : "");
  SongsFolderStatus::instance().setProblem(std::move(problem));
  co_return sync;
}
