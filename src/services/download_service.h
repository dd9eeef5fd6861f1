#pragma once

#include "models/local_song.h"
#include "models/song.h"
#include "services/folder_sync.h"
#include "services/library_migrations.h"
#include "services/settings_service.h"
#include "services/song_download.h"
#include "services/song_import.h"
#include "services/songs_folder.h"
#include "services/songs_folder_status.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

class FilePicker;

// The songs folder and everything that changes it: which folder it is, the folder sync that
// brings its audio files into the active profile's library, import, download and deletion of
// song files, and the one-time migrations of older folder layouts.
//
// Every disk walk, copy, move and existence test runs on a worker thread; the operations
// complete on the user-interface thread, where the store is written. Each job has a class of
// its own (SongsFolder, FolderSyncer, SongImport, SongDownload, LibraryMigrations; the file
// work in SongFiles, the names in SongPaths), to which this forwards.
class DownloadService {
 public:
  // `picker` is needed by importFromPicker only.
  explicit DownloadService(SettingsService &settings, FilePicker *picker = nullptr);
  ~DownloadService();
  DownloadService(const DownloadService &) = delete;
  DownloadService &operator=(const DownloadService &) = delete;

  // --- songs folder and folder sync ---

  // The songs folder, created when missing and its parent is there: the stored music folder
  // (answered even when it cannot be used), else the user's Music folder, else the fallback in
  // the application-support folder. Fails only when even the fallback cannot be created.
  QCoro::Task<QString> songsDir();
  // The songs folder as songsDir() finds it, and why the folder the user's songs are in (the
  // chosen one, or the default one when the fallback is in use) cannot be used, if it cannot.
  using SongsFolder = LocatedSongsFolder;
  QCoro::Task<SongsFolder> locateSongsFolder();
  // The folders a sync walks: exactly songsDir().
  QCoro::Task<QStringList> scanRoots();
  // Queues one sync behind every sync already queued (process-wide) and completes with this
  // sync's own result; a failed sync gives an empty result.
  QCoro::Task<FolderSync> syncFolder();
  // Every sync also tells SongsFolderStatus why the songs folder cannot be used (or that it can).
  // syncFolder() and then its songs.
  QCoro::Task<QList<LocalSong>> scanFolder();
  // The songs whose files lie in the songs folder (or below it), in their order: a library
  // keeps the entries of a songs folder the user switched away from (with their likes and
  // playlist entries) for when the user switches back, and the song lists show the current
  // folder's songs only.
  QCoro::Task<QList<LocalSong>> inSongsFolder(QList<LocalSong> songs);
  // The file picker the service was given (none in some tests).
  FilePicker *picker() const { return m_picker; }
  SettingsService &settings() const { return m_settings; }

  // --- import, download, deletion ---

  // Lets the user pick audio files and copies them into the songs folder; the songs added
  // (empty when the dialog was cancelled).
  QCoro::Task<QList<LocalSong>> importFromPicker();
  // Copies the chosen files into the songs folder as the picker's import does (locations that
  // are not local files and failed copies are left out); the songs added, in order.
  QCoro::Task<QList<LocalSong>> importFiles(QList<QUrl> chosen);
  // The folder imports and downloads write to: songsDir().
  QCoro::Task<QString> importDir();
  // Downloads the song into the songs folder and records it; answers the file's path. The
  // file is the one this song id downloaded before, else a free name made of its id (never
  // another song's or the user's file, never through a link). The body is streamed to disk
  // and capped at the stored download limit. Throws HttpError ("İndirme başarısız:
  // <status>"), TimeoutError, ConnectionError (also for a cut download), FileError (the cap
  // passed) or DecodeError (a body that is not audio). A failed download leaves no file behind.
  QCoro::Task<QString> download(Song song);
  // Stores a library entry for a downloaded file unless one has its path already.
  QCoro::Task<> addServerSongToLibrary(Song song, QString file);
  // Deletes the song's file (ignoring failures) and every stored reference to its id.
  QCoro::Task<> deleteLocalSong(QString id);

  // --- migrations ---

  // Moves the songs of older folders beside the executable into the songs folder, once.
  // Never throws; a failed run leaves the flag unset so the next start tries again.
  QCoro::Task<> migrateLibrary();

  // --- naming rules ---

  // True when the name has a dot that is not its first character and the text after the last
  // dot, lower-cased, is one of the library extensions.
  static bool isAudioName(QStringView name);
  // The text after the last dot when that dot is not the first character and at most five
  // characters follow it; otherwise "mp3". Letter case kept.
  static QString extensionOf(const QString &name);
  // Everything before the last dot; the whole name when it has no dot or only a leading one.
  static QString fileNameWithoutExtension(const QString &name);
  // Backslashes to slashes, lower case, trailing slashes removed.
  static QString normPath(const QString &path);
  // Every character but ASCII letters, digits, '_' and '-' becomes '_'.
  static QString safeFileName(const QString &text);
  // The extension of the address's path: the text after its last dot when one to four
  // characters follow it and they are a library extension (letter case kept), otherwise "mp3".
  static QString extensionFromUrl(const QString &address);
  // The file name a download of `song` gets in the songs folder before any "(n)" is added: its
  // sanitised id (else its sanitised title, else "song"), shortened with a digest when too
  // long, then "." and extensionFromUrl of its download address.
  static QString downloadFileName(const Song &song);
  // The current clock in microseconds since the epoch, in base 36.
  static QString randomSuffix();
  // folder/name when free, otherwise folder/"stem (n).ext" for the first free n = 2, 3, ...
  static QString uniqueFile(const QString &folder, const QString &name);
  // The same, also avoiding the paths in `taken` (normalised with normPath).
  static QString uniqueFileAvoiding(const QString &folder, const QString &name, const QSet<QString> &taken);

  static const QStringList &libraryExtensions();
  static bool isCacheLeftover(QStringView name);

  // The whole-request limit of a download (60 s unless changed; tests shorten it).
  void setDownloadTimeout(std::chrono::milliseconds timeout) { m_downloadTimeout = timeout; }

  // Forgets the process-wide state (sync queue, once-per-run flags of the fallback folder).
  // For tests that need a fresh program run.
  static void resetProcessStateForTests();

  using Move = SongFileMove;

 private:
  SettingsService &m_settings;
  FilePicker *m_picker;
  ::SongsFolder m_folder;
  LibraryMigrations m_migrations;
  FolderSyncer m_sync;
  SongImport m_import;
  SongDownload m_download;
  std::chrono::milliseconds m_downloadTimeout = std::chrono::seconds(60);
  // Expires with the service, for a sync still waiting in the process-wide queue.
  std::shared_ptr<const int> m_alive = std::make_shared<const int>(0);
};
