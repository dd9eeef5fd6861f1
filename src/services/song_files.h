#pragma once

#include <QFile>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <filesystem>
#include <system_error>
#include <type_traits>

// The file-system work on song files: walks, listings, copies, moves, and the naming of the
// files the songs folder receives. Everything here touches the disk: call it on a worker thread.
namespace SongFiles {

namespace fs = std::filesystem;

// The artist of a song made from a file of the songs folder or an imported file.
inline const QString kDeviceArtist = QStringLiteral("Cihaz");

// A path in the file system's form and back.
QString fromFs(const fs::path &path);
fs::path toFs(const QString &path);

// The last component of a path as the listing gives it.
QStringView lastComponentView(const QString &path);
QString lastComponent(const QString &path);

// True when something (of any kind, a dangling link too) exists at the path.
bool entryExists(const QString &path);
bool isDirectory(const QString &path);
// Makes the folder and its missing parents; whether it is a folder afterwards.
bool makePath(const QString &path);
bool folderIsEmpty(const QString &folder);

// The size and modification time of a file as the tag details record them; size -1 when the
// file cannot be looked at.
struct FileStamp {
  qint64 size = -1;
  qint64 modifiedMs = 0;
};

// The kind of a listed entry, links not followed (regular, directory, symlink, or unknown for
// any other kind; none when it cannot be looked at), and, for a regular file, its stamp from the
// same look at it.
fs::file_type kindAndStamp(const fs::directory_entry &entry, FileStamp *stamp);

// Walks `root` recursively in the order the file system lists entries, never following links
// (a link to a folder is not entered, so a link loop cannot hang the walk), and calls
// `onFile` with the full path of every regular file (and its stamp, when it takes one: the
// look that tells the entry's kind gives it, so a file is looked at once).
// Answers false at the first error (a folder that cannot be listed); the files met before it
// were already passed on.
template <typename OnFile>
bool walkFiles(const QString &root, OnFile &&onFile) {
  std::error_code ec;
  fs::recursive_directory_iterator it(toFs(root), fs::directory_options::none, ec);
  if (ec) return false;
  for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return false;
    if constexpr (std::is_invocable_v<OnFile, QString, const FileStamp &>) {
      FileStamp stamp;
      if (kindAndStamp(*it, &stamp) != fs::file_type::regular) continue;
      onFile(fromFs(it->path()), stamp);
    } else {
      std::error_code typeError;
      if (it->symlink_status(typeError).type() != fs::file_type::regular) continue;
      onFile(fromFs(it->path()));
    }
  }
  return !ec;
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
void purgeCacheJunk(const QString &folder);
// Copies `source` over `target` without ever leaving a partial file under the target's name:
// the bytes go to a side file the sync never takes as a song, which is renamed when complete.
bool copyReplacing(const QString &source, const QString &target);
// Moves a file: a rename, or (across devices) a copy followed by deleting the source.
bool moveFile(const QString &source, const QString &target);
// Deletes the plain files among `paths` (links and folders are left); failures ignored.
void removeFiles(const QStringList &paths);

// --- naming ---

// The text after the last dot when that dot is not the first character and at most five
// characters follow it; otherwise "mp3". Letter case kept.
QString extensionOf(const QString &name);
// Everything before the last dot; the whole name when it has no dot or only a leading one.
QString fileNameWithoutExtension(const QString &name);
// Every character but ASCII letters, digits, '_' and '-' becomes '_'.
QString safeFileName(const QString &text);
// The extension of the address's path: the text after its last dot when one to four
// characters follow it and they are a library extension (letter case kept), otherwise "mp3".
QString extensionFromUrl(const QString &address);
// The current clock in microseconds since the epoch, in base 36.
QString randomSuffix();
// folder/name when free (no entry there, and its comparison form not in `taken`), otherwise
// folder/"stem (n).ext" for the first free n = 2, 3, ...
QString uniqueFileAvoiding(const QString &folder, const QString &name, const QSet<QString> &taken);

}  // namespace SongFiles
