/*
 * Forwards each call on the songs folder to the helper that does the work, adding only timing and
 * logging around downloads. One SongsFolder is shared by the migration, sync, import and download
 * helpers, so they agree on where songs live. Syncs wait in a process-wide queue that can outlast
 * the service, which is why they are handed a token that expires with it. The naming rules are
 * static and need no service.
 */
#include "services/download_service.h"

#include "foundation/guarded.h"
#include "foundation/log.h"
#include "models/song_paths.h"
#include "services/song_files.h"

#include <QElapsedTimer>

#include <utility>

// Members are built in the header's declaration order, whatever the order here. m_folder and
// m_migrations refer to each other, so m_folder is handed m_migrations before that object exists:
// its constructor may keep the reference but must not call through it. The later helpers receive
// an m_folder that is already built.
DownloadService::DownloadService(SettingsService &settings, FilePicker *picker)
    : m_settings(settings),
      m_picker(picker),
      m_folder(settings, m_migrations),
      m_migrations(settings, m_folder),
      m_sync(settings, m_folder),
      m_import(settings, m_folder, picker),
      m_download(settings, m_folder) {}

// m_alive is declared last and so destroyed first; a sync still queued then finds its token
// expired and returns an empty result without using the settings or folder references.
DownloadService::~DownloadService() = default;

void DownloadService::resetProcessStateForTests() {
  // Drops the queue's tail, so the next sync waits for nothing queued earlier.
  SyncQueuePlace::reset();
  ::SongsFolder::resetProcessState();
  SongsFolderStatus::instance().setProblem(std::nullopt);
}

// ---- naming rules -------------------------------------------------------------------------

const QStringList &DownloadService::libraryExtensions() { return SongPaths::libraryExtensions(); }
bool DownloadService::isCacheLeftover(QStringView name) { return SongPaths::isCacheLeftover(name); }
bool DownloadService::isAudioName(QStringView name) { return SongPaths::isAudioName(name); }
QString DownloadService::normPath(const QString &path) { return SongPaths::comparisonForm(path); }
QString DownloadService::extensionOf(const QString &name) { return SongFiles::extensionOf(name); }
QString DownloadService::fileNameWithoutExtension(const QString &name) {
  return SongFiles::fileNameWithoutExtension(name);
}
QString DownloadService::safeFileName(const QString &text) { return SongFiles::safeFileName(text); }
QString DownloadService::extensionFromUrl(const QString &address) { return SongFiles::extensionFromUrl(address); }
QString DownloadService::randomSuffix() { return SongFiles::randomSuffix(); }
QString DownloadService::uniqueFile(const QString &folder, const QString &name) {
  // The empty set means that no names are reserved beyond those already in use in the folder.
  return SongFiles::uniqueFileAvoiding(folder, name, {});
}
QString DownloadService::uniqueFileAvoiding(const QString &folder, const QString &name, const QSet<QString> &taken) {
  return SongFiles::uniqueFileAvoiding(folder, name, taken);
}
QString DownloadService::downloadFileName(const Song &song) { return SongDownload::fileName(song); }

// ---- songs folder and folder sync ---------------------------------------------------------

QCoro::Task<QString> DownloadService::songsDir() { return m_folder.path(); }
QCoro::Task<DownloadService::SongsFolder> DownloadService::locateSongsFolder() { return m_folder.locate(); }

// FolderSyncer::run builds its own root list from locate(), so a folder added here would not be
// walked by a sync.
QCoro::Task<QStringList> DownloadService::scanRoots() {
  QStringList roots;
  roots.append(co_await songsDir());
  co_return roots;
}

QCoro::Task<QString> DownloadService::importDir() { return m_folder.path(); }

QCoro::Task<FolderSync> DownloadService::syncFolder() {
  // The queue is the process's: a service gone while its sync waited has nothing to sync.
  return m_sync.sync(m_alive);
}

QCoro::Task<QList<LocalSong>> DownloadService::scanFolder() {
  // A failed sync is not reported as an error: it gives an empty list, just as a sync that found
  // nothing new does.
  const FolderSync sync = co_await syncFolder();
  co_return sync.added;
}

QCoro::Task<QList<LocalSong>> DownloadService::inSongsFolder(QList<LocalSong> songs) {
  return m_folder.inSongsFolder(std::move(songs));
}

// ---- import, download, deletion -----------------------------------------------------------

QCoro::Task<QList<LocalSong>> DownloadService::importFromPicker() { return m_import.importFromPicker(); }
QCoro::Task<QList<LocalSong>> DownloadService::importFiles(QList<QUrl> chosen) {
  return m_import.importFiles(std::move(chosen));
}
QCoro::Task<QString> DownloadService::download(Song song) {
  // Copied first because the song is moved into the download below, while both later log lines
  // still need its id.
  const QString id = song.id();
  qCDebug(lcSync, "download of song %s started", qUtf8Printable(id));
  QElapsedTimer timer;
  timer.start();
  try {
    QString file = co_await m_download.download(std::move(song), m_downloadTimeout);
    qCDebug(lcSync, "download of song %s finished in %lld ms: %s", qUtf8Printable(id), timer.elapsed(),
            qUtf8Printable(file));
    co_return file;
  } catch (...) {
    qCDebug(lcSync, "download of song %s failed after %lld ms: %s", qUtf8Printable(id), timer.elapsed(),
            qUtf8Printable(Guarded::describe(std::current_exception())));
    // The bare rethrow keeps the exception's original type, so callers can still tell a timeout
    // from an HTTP error.
    throw;
  }
}
QCoro::Task<> DownloadService::addServerSongToLibrary(Song song, QString file) {
  return m_download.addServerSongToLibrary(std::move(song), std::move(file));
}
QCoro::Task<> DownloadService::deleteLocalSong(QString id) { return m_import.deleteLocalSong(std::move(id)); }

// ---- migrations ---------------------------------------------------------------------------

QCoro::Task<> DownloadService::migrateLibrary() { return m_migrations.migrateLibrary(); }
