#include "services/download_service.h"

#include "foundation/crash_log.h"
#include "foundation/workers.h"
#include "platform/file_picker.h"
#include "platform/paths.h"
#include "foundation/errors.h"
#include "models/json_form.h"
#include "services/http_exchange.h"
#include "services/known_files.h"
#include "services/moved_files.h"
#include "services/settings_service.h"
#include "services/tag_reader.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFuture>
#include <QPromise>
#include <QScopeGuard>
#include <QTemporaryFile>
#include <QSet>
#include <QUrl>

#include <QtConcurrent/QtConcurrentMap>

#include <qcoro/qcorofuture.h>

#include <chrono>
#include <filesystem>
#if defined(Q_OS_UNIX)
#include <sys/stat.h>
#include <unistd.h>
#endif
#include <optional>
#include <system_error>
#include <type_traits>
#include <utility>

namespace fs = std::filesystem;

namespace {

const QString kCachePrefix = QStringLiteral("libCachedImageData");
const QString kDeviceArtist = QStringLiteral("Cihaz");

// ---- process-wide state -------------------------------------------------------------------

struct ProcessState {
  std::optional<QFuture<void>> syncTail;  // completion of the most recently queued sync
  bool supportMigrated = false;           // fallback folder: support-folder files moved in
  bool supportPurged = false;             // fallback folder: cache left-overs purged
};

ProcessState &processState() {
  static ProcessState state;
  return state;
}

// A place in the process-wide sync queue: `previous` completes when everything queued before
// has finished; the place is given up when this goes away, whatever happened meanwhile.
struct QueuePlace {
  QueuePlace() {
    done->start();
    previous = std::exchange(processState().syncTail, done->future());
  }
  ~QueuePlace() { done->finish(); }
  QueuePlace(const QueuePlace &) = delete;
  QueuePlace &operator=(const QueuePlace &) = delete;

  std::shared_ptr<QPromise<void>> done = std::make_shared<QPromise<void>>();
  std::optional<QFuture<void>> previous;
};

// ---- file-system helpers (worker threads) -------------------------------------------------

QString fromFs(const fs::path &path) {
#if defined(Q_OS_WIN)
  return QString::fromStdWString(path.native());
#else
  return QFile::decodeName(QByteArray::fromStdString(path.native()));
#endif
}

fs::path toFs(const QString &path) {
#if defined(Q_OS_WIN)
  return fs::path(path.toStdWString());
#else
  return fs::path(QFile::encodeName(path).toStdString());
#endif
}

// The last component of a path as the listing gives it.
QStringView lastComponentView(const QString &path) {
  qsizetype cut = path.lastIndexOf(u'/');
#if defined(Q_OS_WIN)
  cut = std::max(cut, path.lastIndexOf(u'\\'));
#endif
  return QStringView(path).mid(cut + 1);
}

QString lastComponent(const QString &path) { return lastComponentView(path).toString(); }

// True when something (of any kind, a dangling link too) exists at the path.
bool entryExists(const QString &path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(toFs(path), ec));
}

bool isDirectory(const QString &path) {
  std::error_code ec;
  return fs::is_directory(fs::status(toFs(path), ec));
}

bool makePath(const QString &path) {
  std::error_code ec;
  const fs::path p = toFs(path);
  if (fs::is_directory(fs::status(p, ec))) return true;
  fs::create_directories(p, ec);
  return fs::is_directory(fs::status(p, ec));
}

using Reason = SongsFolderStatus::Reason;

// Whether songs can be read from `folder`, or why not; a missing folder is made first when its
// parent is there (never a chain of parents: a folder on a drive that is not mounted, or a
// mistyped path, is not laid out anew).
std::optional<Reason> prepareSongsFolder(const QString &folder) {
  std::error_code ec;
  const fs::path p = toFs(folder);
  const fs::file_status own = fs::symlink_status(p, ec);
  if (!fs::exists(own)) {
    const fs::path parent = p.parent_path();
    if (parent.empty() || parent == p || !fs::is_directory(fs::status(parent, ec))) return Reason::Missing;
    fs::create_directory(p, ec);
    if (!fs::is_directory(fs::status(p, ec))) return Reason::Missing;
  } else if (fs::is_symlink(own) && !fs::exists(fs::status(p, ec))) {
    return Reason::DanglingLink;
  }
  if (!fs::is_directory(fs::status(p, ec))) return Reason::NotAFolder;
  fs::directory_iterator listing(p, ec);
  if (ec) return Reason::Unreadable;
  return std::nullopt;
}

// Walks `root` recursively in the order the file system lists entries, never following links
// (a link to a folder is not entered, so a link loop cannot hang the walk), and calls
// `onFile` with the full path of every regular file (and its entry, when it takes one).
// Answers false at the first error (a folder that cannot be listed); the files met before it
// were already passed on.
template <typename OnFile>
bool walkFiles(const QString &root, OnFile &&onFile) {
  std::error_code ec;
  fs::recursive_directory_iterator it(toFs(root), fs::directory_options::none, ec);
  if (ec) return false;
  for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return false;
    std::error_code typeError;
    if (it->symlink_status(typeError).type() != fs::file_type::regular) continue;
    if constexpr (std::is_invocable_v<OnFile, QString, const fs::directory_entry &>)
      onFile(fromFs(it->path()), *it);
    else
      onFile(fromFs(it->path()));
  }
  return !ec;
}

// The size and modification time of a file as the tag details record them; size -1 when the
// file cannot be looked at.
struct FileStamp {
  qint64 size = -1;
  qint64 modifiedMs = 0;
};

FileStamp stampOf(const fs::directory_entry &entry) {
  FileStamp stamp;
#if defined(Q_OS_UNIX)
  struct stat info;
  if (::lstat(entry.path().c_str(), &info) != 0) return stamp;
  stamp.size = qint64(info.st_size);
  stamp.modifiedMs = qint64(info.st_mtim.tv_sec) * 1000 + qint64(info.st_mtim.tv_nsec) / 1000000;
#else
  std::error_code ec;
  const auto size = entry.file_size(ec);
  if (ec) return stamp;
  const auto time = entry.last_write_time(ec);
  if (ec) return stamp;
  stamp.size = qint64(size);
  const auto sinceEpoch = std::chrono::clock_cast<std::chrono::system_clock>(time).time_since_epoch();
  stamp.modifiedMs = std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count();
#endif
  return stamp;
}

// Direct entries of a folder (not recursive, links not followed); false when it cannot be listed.
template <typename OnEntry>
bool listEntries(const QString &folder, OnEntry &&onEntry) {
  std::error_code ec;
  fs::directory_iterator it(toFs(folder), ec);
  if (ec) return false;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return false;
    std::error_code typeError;
    onEntry(fromFs(it->path()), it->symlink_status(typeError).type());
  }
  return true;
}

// Deletes the folder's direct entries whose names begin with the cache prefix: files, and
// folders with everything in them. Links and other kinds are left alone; failures ignored.
void purgeCacheJunk(const QString &folder) {
  QList<std::pair<QString, fs::file_type>> junk;
  listEntries(folder, [&](const QString &path, fs::file_type type) {
    if (lastComponent(path).startsWith(kCachePrefix)) junk.append({path, type});
  });
  for (const auto &[path, type] : junk) {
    std::error_code ec;
    const fs::path p = toFs(path);
    const fs::file_type now = fs::symlink_status(p, ec).type();
    if (type == fs::file_type::regular && now == fs::file_type::regular) {
      fs::remove(p, ec);
    } else if (type == fs::file_type::directory && now == fs::file_type::directory) {
      fs::remove_all(p, ec);
    }
  }
}

// Copies `source` over `target` without ever leaving a partial file under the target's name:
// the bytes go to a side file the sync never takes as a song, which is renamed when complete.
bool copyReplacing(const QString &source, const QString &target) {
  std::error_code ec;
  const fs::path from = toFs(source);
  const fs::path side = toFs(target + QStringLiteral(".part"));
  if (fs::symlink_status(from, ec).type() == fs::file_type::directory) return false;
  fs::remove(side, ec);
  if (!fs::copy_file(from, side, fs::copy_options::overwrite_existing, ec) || ec) {
    fs::remove(side, ec);
    return false;
  }
  fs::rename(side, toFs(target), ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(side, ignored);
    return false;
  }
  return true;
}

// Moves a file: a rename, or (across devices) a copy followed by deleting the source.
bool moveFile(const QString &source, const QString &target) {
  std::error_code ec;
  fs::rename(toFs(source), toFs(target), ec);
  if (!ec) return true;
  if (!copyReplacing(source, target)) return false;
  if (entryExists(source)) fs::remove(toFs(source), ec);
  return true;
}

bool folderIsEmpty(const QString &folder) {
  std::error_code ec;
  fs::directory_iterator it(toFs(folder), ec);
  return !ec && it == fs::directory_iterator();
}

qint64 nowMicros() {
  using namespace std::chrono;
  return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

// Folder form used by the stored-path rewrite: trimmed, one trailing separator dropped.
QString folderForm(const QString &folder) {
  QString f = folder.trimmed();
  if (f.endsWith(u'/') || f.endsWith(u'\\')) f.chop(1);
  return f;
}

// ---- the walk of one sync (worker thread) -------------------------------------------------

// The audio files of one root, in the order the walk met them (cache left-overs and other
// names skipped).
struct RootListing {
  QStringList files;
  QList<FileStamp> stamps;  // one per file, when the tags are read
  bool complete = true;     // false when the walk ended at an error
};

// Also adds every listed file to `seen` (which belongs to this job while it runs).
RootListing listAudioFiles(const QString &root, QSet<QString> *seen, bool withStamps) {
  RootListing listing;
  listing.complete = walkFiles(root, [&](QString &&path, const fs::directory_entry &entry) {
    const QStringView name = lastComponentView(path);
    if (DownloadService::isCacheLeftover(name) || !DownloadService::isAudioName(name)) return;
    listing.files.append(std::move(path));
    if (withStamps) listing.stamps.append(stampOf(entry));
  });
  seen->reserve(seen->size() + listing.files.size());  // grown once, not rehashed while growing
  for (const QString &path : std::as_const(listing.files)) seen->insert(path);
  return listing;
}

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
    QString norm = DownloadService::normPath(path);
    if (known->contains(path, norm)) continue;
    if (stamped) tagJobs->append({path, listing.stamps[i]});
    QString id;
    id.reserve(40);
    id.append(QLatin1String("local_"))
        .append(QString::number(QDateTime::currentMSecsSinceEpoch()))
        .append(u'_')
        .append(QString::number(counter))
        .append(u'_')
        .append(DownloadService::randomSuffix());
    songs.append(LocalSong(id, DownloadService::fileNameWithoutExtension(lastComponent(path)), kDeviceArtist,
                           QString(), path));
    known->insert(path, std::move(norm));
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
// none): their tags are read again.
QList<TagJob> staleDetails(const QList<LocalSong> &stored, const QList<RootListing> &listings) {
  QHash<QString, const SongDetails *> details;
  details.reserve(stored.size());
  for (const LocalSong &song : stored) {
    const SongDetails *known = song.details() ? &*song.details() : nullptr;
    details.insert(DownloadService::normPath(song.path()), known);
  }
  QList<TagJob> jobs;
  for (const RootListing &listing : listings) {
    if (listing.stamps.size() != listing.files.size()) continue;
    for (qsizetype i = 0; i < listing.files.size(); ++i) {
      const auto it = details.constFind(DownloadService::normPath(listing.files[i]));
      if (it == details.cend()) continue;  // a new file: read when its song is made
      const FileStamp &stamp = listing.stamps[i];
      if (stamp.size < 0) continue;
      if (*it && (*it)->describes(stamp.size, stamp.modifiedMs)) continue;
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
  CrashLog::logCrash(message, QStringLiteral("folder sync"));
}

// The roots whose listing cannot tell a gone file from a folder that is not there: the walk
// failed (missing, unreadable, cut short) or met no song at all.
QStringList unavailableRoots(const QStringList &roots, const QList<RootListing> &listings) {
  QStringList unavailable;
  for (qsizetype i = 0; i < roots.size() && i < listings.size(); ++i)
    if (!listings[i].complete || listings[i].files.isEmpty()) unavailable.append(roots[i]);
  return unavailable;
}

// The walked roots as the moved-files step takes them.
QList<MovedFiles::WalkedRoot> walkedRoots(const QStringList &roots, const QList<RootListing> &listings) {
  QList<MovedFiles::WalkedRoot> walked;
  for (qsizetype i = 0; i < roots.size() && i < listings.size(); ++i)
    walked.append({roots[i], listings[i].files, listings[i].complete && !listings[i].files.isEmpty()});
  return walked;
}

}  // namespace

// ---- construction -------------------------------------------------------------------------

DownloadService::DownloadService(SettingsService &settings, FilePicker *picker)
    : m_settings(settings), m_picker(picker) {}

DownloadService::~DownloadService() = default;

void DownloadService::resetProcessStateForTests() {
  processState() = ProcessState{};
  SongsFolderStatus::instance().setProblem(std::nullopt);
}

// ---- naming rules -------------------------------------------------------------------------

const QStringList &DownloadService::libraryExtensions() {
  static const QStringList extensions{
      QStringLiteral("mp3"),  QStringLiteral("m4a"), QStringLiteral("aac"),  QStringLiteral("wav"),
      QStringLiteral("flac"), QStringLiteral("ogg"), QStringLiteral("opus"), QStringLiteral("wma"),
      QStringLiteral("aiff"), QStringLiteral("m4b")};
  return extensions;
}

bool DownloadService::isCacheLeftover(QStringView name) { return name.startsWith(kCachePrefix); }

bool DownloadService::isAudioName(QStringView name) {
  const qsizetype dot = name.lastIndexOf(u'.');
  if (dot <= 0) return false;
  const QStringView extension = name.mid(dot + 1);
  if (extension.size() > 4) return false;  // no library extension is longer
  for (const QString &known : libraryExtensions()) {
    if (extension.compare(known, Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

QString DownloadService::extensionOf(const QString &name) {
  const qsizetype dot = name.lastIndexOf(u'.');
  if (dot > 0 && name.size() - dot - 1 <= 5) return name.mid(dot + 1);
  return QStringLiteral("mp3");
}

QString DownloadService::fileNameWithoutExtension(const QString &name) {
  const qsizetype dot = name.lastIndexOf(u'.');
  return dot > 0 ? name.left(dot) : name;
}

QString DownloadService::normPath(const QString &path) {
  QString norm = path;
  norm.replace(u'\\', u'/');
  norm = norm.toLower();
  qsizetype end = norm.size();
  while (end > 0 && norm.at(end - 1) == u'/') --end;
  norm.truncate(end);
  return norm;
}

QString DownloadService::safeFileName(const QString &text) {
  QString safe = text;
  for (QChar &c : safe) {
    const char16_t u = c.unicode();
    const bool keep = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') ||
                      (u >= u'0' && u <= u'9') || u == u'_' || u == u'-';
    if (!keep) c = u'_';
  }
  return safe;
}

QString DownloadService::extensionFromUrl(const QString &address) {
  const QUrl url(address, QUrl::StrictMode);
  const QString path = url.isValid() ? url.path() : QString();
  const qsizetype dot = path.lastIndexOf(u'.');
  // A dot with nothing after it gives no usable extension either (a name ending in a dot
  // is not kept on every file system).
  if (dot < 0 || path.size() - dot - 1 > 4 || dot == path.size() - 1) return QStringLiteral("mp3");
  // Only a song's extension is kept: a download never lands in the songs folder as a program
  // or a shortcut, and always as a file the folder sync lists.
  const QString extension = path.mid(dot + 1);
  if (!libraryExtensions().contains(extension.toLower())) return QStringLiteral("mp3");
  return extension;
}

QString DownloadService::randomSuffix() { return QString::number(nowMicros(), 36); }

QString DownloadService::uniqueFile(const QString &folder, const QString &name) {
  return uniqueFileAvoiding(folder, name, {});
}

QString DownloadService::uniqueFileAvoiding(const QString &folder, const QString &name, const QSet<QString> &taken) {
  const auto isFree = [&](const QString &path) { return !taken.contains(normPath(path)) && !entryExists(path); };
  const QString plain = Paths::join(folder, name);
  if (isFree(plain)) return plain;
  const QString stem = fileNameWithoutExtension(name);
  const QString extension = extensionOf(name);
  for (int n = 2;; ++n) {
    const QString candidate = Paths::join(folder, QStringLiteral("%1 (%2).%3").arg(stem).arg(n).arg(extension));
    if (isFree(candidate)) return candidate;
  }
}

// ---- songs folder -------------------------------------------------------------------------

QCoro::Task<QString> DownloadService::songsDir() { co_return (co_await locateSongsFolder()).path; }

QCoro::Task<DownloadService::SongsFolder> DownloadService::locateSongsFolder() {
  const std::optional<QString> stored = co_await m_settings.getMusicDirectory();
  if (stored && !stored->trimmed().isEmpty()) {
    const QString folder = stored->trimmed();
    auto preparing = Workers::run([folder] { return prepareSongsFolder(folder); });
    const std::optional<Reason> unusable = co_await preparing;
    // The chosen folder is answered even when it cannot be used: nothing goes anywhere else.
    SongsFolder located{folder, std::nullopt};
    if (unusable) located.problem = SongsFolderStatus::Problem{folder, *unusable, QString()};
    co_return located;
  }
  const QString music = Paths::userMusicDir();
  auto musicReady = Workers::run([music] { return prepareSongsFolder(music); });
  const std::optional<Reason> unusable = co_await musicReady;
  if (!unusable) co_return SongsFolder{music, std::nullopt};
  // New songs go to the fallback; the songs stored from the Music folder wait for it.
  const QString fallback = co_await mobileSongsDir();
  co_return SongsFolder{fallback, SongsFolderStatus::Problem{music, *unusable, fallback}};
}

QCoro::Task<QString> DownloadService::mobileSongsDir() {
  auto supportJob = Workers::run([] { return Paths::dataDir(); });
  const QString support = co_await supportJob;
  const QString candidate = Paths::join(support, QStringLiteral("songs"));
  auto candidateCheck = Workers::run([candidate] { return entryExists(candidate); });
  if (!co_await candidateCheck) {
    co_await migrateLegacySongsDir(support, candidate);
  }
  auto candidateMade = Workers::run([candidate] { return makePath(candidate); });
  if (!co_await candidateMade) {
    throw FileError(QStringLiteral("cannot create the songs folder %1").arg(candidate));
  }
  ProcessState &state = processState();
  if (!state.supportMigrated) {
    state.supportMigrated = true;  // set first: a second caller meanwhile does not start it again
    co_await migrateFromSupport(support, candidate);
    try {
      const QString legacy = Paths::join(support, QStringLiteral("şarkılar"));
      co_await m_settings.migrateStoredPaths(legacy, candidate);
    } catch (...) {
    }
  }
  if (!state.supportPurged) {
    state.supportPurged = true;
    auto purge = Workers::run([candidate] { purgeCacheJunk(candidate); });
    co_await purge;
  }
  co_return candidate;
}

QCoro::Task<QStringList> DownloadService::scanRoots() {
  QStringList roots;
  roots.append(co_await songsDir());
  co_return roots;
}

QCoro::Task<QString> DownloadService::importDir() { co_return co_await songsDir(); }

// ---- folder sync --------------------------------------------------------------------------

QCoro::Task<FolderSync> DownloadService::syncFolder() {
  QueuePlace place;
  // The queue is the process's: a service gone while its sync waited has nothing to sync.
  const std::weak_ptr<const int> alive = m_alive;
  if (place.previous) co_await *place.previous;  // whatever its outcome
  if (alive.expired()) co_return FolderSync{};
  FolderSync result;
  try {
    result = co_await runSync();
  } catch (...) {
    result = FolderSync{};
  }
  co_return result;
}

QCoro::Task<QList<LocalSong>> DownloadService::scanFolder() {
  const FolderSync sync = co_await syncFolder();
  co_return sync.added;
}

QCoro::Task<QList<LocalSong>> DownloadService::inSongsFolder(QList<LocalSong> songs) {
  const QString folder = co_await songsDir();
  auto filtering = Workers::run([folder, songs = std::move(songs)] {
    const QString inside = normPath(folder) + u'/';
    // A song stored from the folder a link leads to (or the other way round) is in it too.
    RealLocations locations;
    std::optional<QString> realInside;
    const auto isInside = [&](const QString &path) {
      if (normPath(path).startsWith(inside)) return true;
      if (!realInside) {
        const QString real = RealLocations::ofFolder(folder);
        realInside = real.isEmpty() ? QString() : real + u'/';
      }
      return !realInside->isEmpty() && locations.of(path).startsWith(*realInside);
    };
    QList<LocalSong> kept;
    kept.reserve(songs.size());
    for (const LocalSong &song : songs)
      if (isInside(song.path())) kept.append(song);
    // Nothing left out: the very list, shared.
    return kept.size() == songs.size() ? songs : kept;
  });
  co_return co_await filtering;
}

QCoro::Task<FolderSync> DownloadService::runSync() {
  const SongsFolder located = co_await locateSongsFolder();
  const QStringList roots{located.path};
  FolderSync sync;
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
    co_await MovedFiles::follow(m_settings, walkedRoots(roots, *listings), known);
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
    Workers::run([known = std::move(known)]() mutable { known.reset(); });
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
  Workers::run([listings = std::move(listings)]() mutable { listings.reset(); });
  SettingsService::LibraryCleanup cleanup;
  try {
    cleanup = co_await m_settings.cleanLibrary(seen, unavailable);
  } catch (...) {
  }
  Workers::run([seen = std::move(seen)]() mutable { seen.reset(); });
  // What the window tells: why the folder cannot be used, or that the songs stored from it
  // are not in it (emptied, or not readable in full), which the clean-up found.
  std::optional<SongsFolderStatus::Problem> problem = located.problem;
  if (problem) {
    problem->songsKept = cleanup.keptIn.contains(problem->folder);
  } else if (cleanup.keptIn.contains(located.path)) {
    problem = SongsFolderStatus::Problem{located.path, walkedInFull ? Reason::Emptied : Reason::Unreadable, QString(),
                                         true};
  }
  SongsFolderStatus::instance().setProblem(std::move(problem));
  co_return sync;
}

// ---- import -------------------------------------------------------------------------------

QCoro::Task<QList<LocalSong>> DownloadService::importFromPicker() {
  if (!m_picker) throw VirelError(QStringLiteral("no file picker"));
  static const QStringList offered{QStringLiteral("mp3"), QStringLiteral("m4a"), QStringLiteral("aac"),
                                   QStringLiteral("wav"), QStringLiteral("flac"), QStringLiteral("ogg"),
                                   QStringLiteral("opus")};
  FilePicker::Request request;
  request.title = QStringLiteral("Select File");
  request.filterLabel = QStringLiteral("Files (*.") + offered.join(QStringLiteral(",*.")) + u')';
  for (const QString &extension : offered) request.filterPatterns.append(QStringLiteral("*.") + extension);
  request.multiple = true;

  const QList<QUrl> chosen = co_await m_picker->openFiles(request);
  if (chosen.isEmpty()) co_return QList<LocalSong>();
  co_return co_await importFiles(chosen);
}

QCoro::Task<QList<LocalSong>> DownloadService::importFiles(QList<QUrl> chosen) {
  QList<LocalSong> added;
  if (chosen.isEmpty()) co_return added;

  const QString folder = co_await importDir();
  for (const QUrl &location : chosen) {
    if (!location.isLocalFile()) continue;
    const QString source = location.toLocalFile();
    const QString name = lastComponent(source);
    const QString id = QStringLiteral("local_%1_%2").arg(QDateTime::currentMSecsSinceEpoch()).arg(added.size());
    const QString target = folder + u'/' + safeFileName(id) + u'.' + safeFileName(extensionOf(name));
    auto copy = Workers::run([source, target] { return copyReplacing(source, target); });
    if (!co_await copy) continue;
    const LocalSong song(id, fileNameWithoutExtension(name), kDeviceArtist, QString(), target);
    co_await m_settings.addLocalSong(song);
    added.append(song);
  }
  co_return added;
}

// ---- download -----------------------------------------------------------------------------

namespace {

// True when `stem` is a device name that no file may take on Windows, whatever its extension
// ("con.mp3" opens the console there): CON, PRN, AUX, NUL, COM0-9 and LPT0-9, in any case.
bool isDeviceName(const QString &stem) {
  static const QStringList kDevices{QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                                    QStringLiteral("NUL")};
  if (kDevices.contains(stem, Qt::CaseInsensitive)) return true;
  return stem.size() == 4 && stem.at(3).isDigit() &&
         (stem.startsWith(QLatin1String("COM"), Qt::CaseInsensitive) ||
          stem.startsWith(QLatin1String("LPT"), Qt::CaseInsensitive));
}

// The file-name stem of a downloaded song: its sanitised id (for a song without an id, its
// sanitised title, else "song", so the file is never a hidden one), shortened (with a digest of
// the whole id, so different ids stay different) when it would not fit in a file name; a
// device name gets a "_" after it.
QString downloadStem(const Song &song) {
  constexpr qsizetype kLongest = 160;
  const QString &id = song.id().isEmpty() ? song.title() : song.id();
  if (id.isEmpty()) return QStringLiteral("song");
  QString stem = DownloadService::safeFileName(id);
  if (isDeviceName(stem)) return stem + u'_';
  if (stem.size() <= kLongest) return stem;
  const QByteArray digest = QCryptographicHash::hash(id.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
  return stem.left(kLongest - 17) + u'_' + QString::fromLatin1(digest);
}

// How many first bytes looksLikeAudio needs at most.
constexpr qsizetype kAudioHeadBytes = 16;

// True when the first bytes of a file begin a container the library plays: MP3 frames or an
// ID3 tag, FLAC, Ogg, RIFF/WAVE, MP4/M4A, ASF/WMA, AIFF or ADTS AAC.
bool looksLikeAudio(QByteArrayView head) {
  const auto at = [&](qsizetype i) { return i < head.size() ? quint8(head[i]) : 0; };
  const auto has = [&](qsizetype offset, QByteArrayView magic) {
    return head.size() >= offset + magic.size() && head.sliced(offset, magic.size()) == magic;
  };
  if (has(0, "ID3")) return at(3) < 0xff && at(4) < 0xff && (at(6) | at(7) | at(8) | at(9)) < 0x80;
  if (has(0, "fLaC") || has(0, "OggS")) return true;
  if (has(0, "RIFF") && has(8, "WAVE")) return true;
  if (has(0, "FORM") && (has(8, "AIFF") || has(8, "AIFC"))) return true;
  if (has(4, "ftyp")) return true;
  static constexpr char kAsfHeader[] = "\x30\x26\xb2\x75\x8e\x66\xcf\x11\xa6\xd9\x00\xaa\x00\x62\xce\x6c";
  if (has(0, QByteArrayView(kAsfHeader, sizeof kAsfHeader - 1))) return true;
  if (head.size() < 4 || at(0) != 0xff || (at(1) & 0xe0) != 0xe0) return false;
  if ((at(1) & 0x06) == 0) {
    // ADTS: twelve sync bits, layer 0, a known sampling rate.
    return (at(1) & 0xf0) == 0xf0 && ((at(2) >> 2) & 0x0f) < 13;
  }
  // An MPEG audio frame: a known version, bit rate and sampling rate.
  return ((at(1) >> 3) & 0x03) != 1 && (at(2) >> 4) != 0x0f && ((at(2) >> 2) & 0x03) != 3;
}

// Names chosen for downloads still under way (UI thread only), so that two downloads running
// at once never pick the same free name.
QSet<QString> &namesInUse() {
  static QSet<QString> names;
  return names;
}

// The file a download writes (worker thread): the file this song id downloaded before when it
// is still a plain file directly in the folder, otherwise the first free name of
// "stem.ext", "stem (2).ext", ... that nothing (no file, folder or link) occupies.
QString downloadTarget(const QString &folder, const QString &stem, const QString &extension,
                       const QString &recorded, const QSet<QString> &taken) {
  if (!recorded.isEmpty()) {
    std::error_code ec;
    const fs::path path = toFs(recorded);
    const bool inFolder = DownloadService::normPath(fromFs(path.parent_path())) == DownloadService::normPath(folder);
    if (inFolder && fs::symlink_status(path, ec).type() == fs::file_type::regular) return recorded;
  }
  const QString name = stem + u'.' + extension;
  for (int n = 1;; ++n) {
    const QString candidate =
        Paths::join(folder, n == 1 ? name : QStringLiteral("%1 (%2).%3").arg(stem).arg(n).arg(extension));
    if (!taken.contains(candidate) && !entryExists(candidate)) return candidate;
  }
}

// Puts the finished side file in the target's place (worker thread). A rename replaces a link
// itself and never writes through it; a target that became a folder or a link meanwhile is
// left alone and the download fails.
bool finishDownload(QTemporaryFile *side, const QString &target, QString *error) {
  if (!side->flush()) {
    *error = side->errorString();
    return false;
  }
#if defined(Q_OS_UNIX)
  if (::fsync(side->handle()) != 0) {
    *error = QStringLiteral("the file could not be flushed to disk");
    return false;
  }
#endif
  const QString sidePath = side->fileName();
  side->close();
  std::error_code ec;
  const fs::file_type now = fs::symlink_status(toFs(target), ec).type();
  if (now != fs::file_type::not_found && now != fs::file_type::regular) {
    *error = QStringLiteral("%1 is no longer a plain file").arg(target);
    return false;
  }
  fs::rename(toFs(sidePath), toFs(target), ec);
  if (ec) {
    *error = QString::fromStdString(ec.message());
    return false;
  }
  return true;
}

}  // namespace

QString DownloadService::downloadFileName(const Song &song) {
  return downloadStem(song) + u'.' + extensionFromUrl(song.downloadUrl());
}

QCoro::Task<QString> DownloadService::download(Song song) {
  const QString folder = co_await importDir();

  const QUrl url(song.downloadUrl());
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || (scheme != u"http" && scheme != u"https")) {
    throw ConnectionError(QStringLiteral("not a download address: %1").arg(song.downloadUrl()));
  }

  // The file this same song id downloaded before, if it was recorded.
  QString recorded;
  try {
    const QMap<QString, QString> meta = co_await m_settings.getDownloadedSongMeta();
    if (const auto entry = meta.constFind(song.id()); entry != meta.cend()) {
      const boost::json::value value = JsonForm::parse(entry.value());
      if (value.is_object()) {
        if (const boost::json::value *path = JsonForm::member(value.get_object(), "localPath"); path && path->is_string())
          recorded = JsonForm::toQString(path->get_string());
      }
    }
  } catch (const VirelError &) {
    recorded.clear();  // unreadable records: a free name is chosen
  }

  const QString stem = downloadStem(song);
  const QString extension = extensionFromUrl(song.downloadUrl());
  QString target;
  for (;;) {
    const QSet<QString> taken = namesInUse();
    auto choice = Workers::run([folder, stem, extension, recorded, taken] {
      return downloadTarget(folder, stem, extension, recorded, taken);
    });
    target = co_await choice;
    if (target == recorded || !namesInUse().contains(target)) break;
  }
  namesInUse().insert(target);
  const auto release = qScopeGuard([target] { namesInUse().remove(target); });

  // The body goes to a side file next to the target (named "<target>.XXXXXX.part", which the
  // sync never takes as a song) and takes the target's place only when it arrived whole.
  QTemporaryFile side(target + QStringLiteral(".XXXXXX.part"));
  if (!side.open()) throw FileError(QStringLiteral("cannot write %1: %2").arg(target, side.errorString()));

  HttpExchange::Request request;
  request.url = url;
  request.limit = m_downloadTimeout;
  const qint64 maxMegabytes = co_await m_settings.getMaxDownloadMegabytes();
  request.maxBodyBytes = maxMegabytes * 1024 * 1024;
  request.requireKnownEnd = true;
  request.followRedirects = true;
  // The body's first bytes tell a song from an error page: judged as soon as they are there,
  // so that a body that is not audio stops the transfer at once instead of being read whole.
  QByteArray head;
  bool notAudio = false;
  request.sink = [&side, &head, &notAudio](const QByteArray &piece) {
    if (head.size() < kAudioHeadBytes) {
      head += piece.first(std::min(piece.size(), kAudioHeadBytes - head.size()));
      if (head.size() == kAudioHeadBytes && !looksLikeAudio(head)) {
        notAudio = true;
        return false;
      }
    }
    return side.write(piece) == piece.size();
  };
  const auto refuseNotAudio = [&](const QString &size) {
    const QString why = QStringLiteral("The download of \"%1\" from %2 was not kept: %3 not audio (it begins with %4)")
                            .arg(song.title(), url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery), size,
                                 QString::fromLatin1(head.toHex(' ')));
    CrashLog::logCrash(why, QStringLiteral("DownloadService::download"));
    return DecodeError(why);
  };
  HttpExchange::Answer answer;
  try {
    answer = co_await HttpExchange::send(std::move(request));
  } catch (const DecodeError &error) {
    throw FileError(QStringLiteral("the download was stopped: %1").arg(error.message()));
  } catch (const FileError &) {
    if (notAudio) throw refuseNotAudio(QStringLiteral("its body is"));
    throw;
  }
  if (answer.status != 200) throw HttpError(answer.status, QStringLiteral("İndirme başarısız: %1").arg(answer.status));
  // A body shorter than the first bytes judged while it arrived.
  if (!looksLikeAudio(head)) throw refuseNotAudio(QStringLiteral("its %1 bytes are").arg(answer.bodyBytes));

  // Flushed to disk and put in place off the UI thread.
  QTemporaryFile *pending = &side;
  auto finish = Workers::run([pending, target] {
    QString error;
    const bool done = finishDownload(pending, target, &error);
    return std::pair{done, error};
  });
  const auto [finished, finishError] = co_await finish;
  if (!finished) throw FileError(QStringLiteral("cannot write %1: %2").arg(target, finishError));
  side.setAutoRemove(false);  // its name is the target's now

  co_await m_settings.addDownloadedSong(song.id());
  co_await m_settings.saveDownloadedSongMeta(song.id(), song.title(), song.artist(), song.album(), target);
  co_await addServerSongToLibrary(song, target);
  co_return target;
}

QCoro::Task<> DownloadService::addServerSongToLibrary(Song song, QString file) {
  const QList<LocalSong> songs = co_await m_settings.getLocalSongs();
  const QString wanted = file.toLower();
  for (const LocalSong &local : songs) {
    if (local.path().toLower() == wanted) co_return;
  }
  const LocalSong entry(QStringLiteral("server_") + song.id(), song.title(), song.artist(), song.album(), file);
  co_await m_settings.addLocalSong(entry);
}

// ---- deletion -----------------------------------------------------------------------------

QCoro::Task<> DownloadService::deleteLocalSong(QString id) {
  const QList<LocalSong> songs = co_await m_settings.getLocalSongs();
  QStringList files;
  for (const LocalSong &song : songs) {
    if (song.id() == id) files.append(song.path());
  }
  if (!files.isEmpty()) {
    auto removal = Workers::run([files] {
      for (const QString &path : files) {
        std::error_code ec;
        const fs::path p = toFs(path);
        if (fs::is_regular_file(fs::symlink_status(p, ec))) fs::remove(p, ec);
      }
    });
    co_await removal;
  }
  co_await m_settings.removeLocalSong(id);
  co_await m_settings.removeSongIdFromCollections(id);
}

// ---- migrations ---------------------------------------------------------------------------

namespace {

// The moves that bring the audio files below `old` (recursively, links not followed) directly
// into `root`, each under a name free in `root` and not taken by an earlier move of the plan.
struct MovePlan {
  QList<DownloadService::Move> moves;
  bool walked = true;  // false when the walk of `old` ended at an error
};

MovePlan planMovesToRoot(const QString &old, const QString &root) {
  MovePlan plan;
  QStringList files;
  plan.walked = walkFiles(old, [&](const QString &path) {
    if (DownloadService::isAudioName(lastComponent(path))) files.append(path);
  });
  QSet<QString> taken;
  for (const QString &file : files) {
    const QString target = DownloadService::uniqueFileAvoiding(root, lastComponent(file), taken);
    taken.insert(DownloadService::normPath(target));
    plan.moves.append({file, target});
  }
  return plan;
}

// The audio files lying directly in `support` whose name is free in `songs`.
QList<DownloadService::Move> planMovesFromSupport(const QString &support, const QString &songs) {
  QList<DownloadService::Move> moves;
  listEntries(support, [&](const QString &path, fs::file_type type) {
    if (type != fs::file_type::regular || !DownloadService::isAudioName(lastComponent(path))) return;
    const QString target = Paths::join(songs, lastComponent(path));
    if (!entryExists(target)) moves.append({path, target});
  });
  return moves;
}

// Carries out the moves; answers those that happened. A target that is taken by now is
// left alone (the file stays where it is).
QList<DownloadService::Move> performMoves(const QList<DownloadService::Move> &moves) {
  QList<DownloadService::Move> done;
  for (const DownloadService::Move &move : moves) {
    if (entryExists(move.to)) continue;
    if (moveFile(move.from, move.to)) done.append(move);
  }
  return done;
}

}  // namespace

QCoro::Task<> DownloadService::moveJournaled(QList<Move> moves) {
  if (moves.isEmpty()) co_return;
  // The plan is on disk before the first file moves: a run that stops half-way (a crash, a
  // power cut) leaves files whose stored paths the next start still knows how to follow.
  co_await m_settings.setPendingMoves(moves);
  co_await m_settings.persist();
  auto moveJob = Workers::run([moves] { return performMoves(moves); });
  const QList<Move> done = co_await moveJob;
  co_await m_settings.rewriteMovedPaths(done);  // one pass over every profile
  co_await m_settings.setPendingMoves({});
}

QCoro::Task<> DownloadService::finishPendingMoves() {
  const QList<Move> pending = co_await m_settings.getPendingMoves();
  if (pending.isEmpty()) co_return;
  auto checkJob = Workers::run([pending] {
    QList<Move> done;
    for (const Move &move : pending)
      if (!entryExists(move.from) && entryExists(move.to)) done.append(move);
    return done;
  });
  const QList<Move> done = co_await checkJob;
  co_await m_settings.rewriteMovedPaths(done);
  co_await m_settings.setPendingMoves({});
}

QCoro::Task<> DownloadService::migrateLibrary() {
  // The migration holds the sync queue's place: no folder sync runs until it has finished.
  QueuePlace place;
  if (place.previous) co_await *place.previous;
  try {
    co_await finishPendingMoves();
    if (co_await m_settings.isLibraryMigratedV2()) co_return;
    const SongsFolder located = co_await locateSongsFolder();
    const QStringList roots{located.path};
    QStringList unavailable;
    if (located.problem) unavailable.append(located.problem->folder);
    if (!roots.isEmpty()) {
      const QString root = roots.first();
      static const QStringList oldNames{QStringLiteral("songs"), QStringLiteral("şarkılar")};
      for (const QString &name : oldNames) {
        const QString old = Paths::join(Paths::executableDir(), name);
        auto oldCheck = Workers::run([old] { return isDirectory(old); });
        if (!co_await oldCheck) continue;
        if (normPath(old) == normPath(root)) continue;
        auto planJob = Workers::run([old, root] { return planMovesToRoot(old, root); });
        const MovePlan plan = co_await planJob;
        // Every moved file's entries follow it by its own path (also files from subfolders
        // and files that received a numbered name), so their likes and playlist entries stay;
        // a file that could not be moved keeps its entry where it is.
        co_await moveJournaled(plan.moves);
        auto tidy = Workers::run([old, walked = plan.walked] {
          if (walked && isDirectory(old) && folderIsEmpty(old)) {
            std::error_code ec;
            fs::remove(toFs(old), ec);
          }
        });
        co_await tidy;
      }
      auto listJob = Workers::run([roots] {
        QSet<QString> seen;
        QList<RootListing> listings;
        for (const QString &root : roots) listings.append(listAudioFiles(root, &seen, false));
        return listings;
      });
      unavailable += unavailableRoots(roots, co_await listJob);
    }
    co_await m_settings.cleanupLibrary({}, unavailable);
    co_await m_settings.setLibraryMigratedV2();
  } catch (...) {
    // Silent: the flag stays unset and the next start runs the migration again.
  }
}

QCoro::Task<> DownloadService::migrateFromSupport(QString support, QString songs) {
  try {
    if (normPath(folderForm(support)) == normPath(folderForm(songs))) co_return;
    auto planJob = Workers::run([support, songs] { return planMovesFromSupport(support, songs); });
    co_await moveJournaled(co_await planJob);
    auto purge = Workers::run([support] { purgeCacheJunk(support); });
    co_await purge;
  } catch (...) {
  }
}

QCoro::Task<> DownloadService::migrateLegacySongsDir(QString support, QString songs) {
  try {
    const QString legacy = Paths::join(support, QStringLiteral("şarkılar"));
    auto rename = Workers::run([legacy, songs] {
      if (!isDirectory(legacy)) return false;
      std::error_code ec;
      fs::rename(toFs(legacy), toFs(songs), ec);
      return !ec;
    });
    const bool renamed = co_await rename;
    if (renamed) co_await m_settings.migrateStoredPaths(legacy, songs);
  } catch (...) {
  }
}
