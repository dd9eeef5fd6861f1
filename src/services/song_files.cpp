/*
 * Converts between Qt strings and std::filesystem paths and builds the file handling and naming of
 * songs on top of that. Paths stay QStrings between callers and are turned into fs::path just
 * before a file-system call. Those calls take a std::error_code, so a failure becomes a plain
 * result or is passed over instead of being thrown. Code that deletes looks at the entry itself
 * and not at a link's target. Moving falls back on copying, and copying goes through a side file
 * that is renamed into place.
 */
#include "services/song_files.h"

#include "models/song_paths.h"
#include "platform/paths.h"

#include <QUrl>

#include <chrono>
#if defined(Q_OS_UNIX)
#include <sys/stat.h>
#endif

namespace SongFiles {

QString fromFs(const fs::path &path) {
#if defined(Q_OS_WIN)
  return QString::fromStdWString(path.native());
#else
  // Native paths are plain bytes here, so Qt's file-name coding is used both ways; toFs must
  // mirror it or a listed file could not be found again.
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

// The view points into `path`, so it must not outlive that string. Without a separator lastIndexOf
// gives -1 and the whole text is the answer; a trailing one gives an empty view.
QStringView lastComponentView(const QString &path) {
  qsizetype cut = path.lastIndexOf(u'/');
#if defined(Q_OS_WIN)
  cut = std::max(cut, path.lastIndexOf(u'\\'));
#endif
  return QStringView(path).mid(cut + 1);
}

QString lastComponent(const QString &path) { return lastComponentView(path).toString(); }

// Looks at the entry itself, so a link whose target is gone still occupies its name.
bool entryExists(const QString &path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(toFs(path), ec));
}

// Follows links, unlike entryExists: a link to a folder counts as a folder.
bool isDirectory(const QString &path) {
  std::error_code ec;
  return fs::is_directory(fs::status(toFs(path), ec));
}

bool makePath(const QString &path) {
  std::error_code ec;
  const fs::path p = toFs(path);
  if (fs::is_directory(fs::status(p, ec))) return true;
  fs::create_directories(p, ec);
  // Looks again because create_directories also answers false when the folder appeared in the
  // meantime.
  return fs::is_directory(fs::status(p, ec));
}

// The stamp is filled for regular files only; for everything else it stays at its default.
fs::file_type kindAndStamp(const fs::directory_entry &entry, FileStamp *stamp) {
  *stamp = FileStamp();
#if defined(Q_OS_UNIX)
  // One lstat answers both (the entry's own symlink_status() would look at the file again).
  struct stat info;
  if (::lstat(entry.path().c_str(), &info) != 0) return fs::file_type::none;
  if (S_ISLNK(info.st_mode)) return fs::file_type::symlink;
  if (S_ISDIR(info.st_mode)) return fs::file_type::directory;
  if (!S_ISREG(info.st_mode)) return fs::file_type::unknown;
  stamp->size = qint64(info.st_size);
  // Whole milliseconds, the rest cut off: 5 s and 250,900,000 ns give 5250.
  stamp->modifiedMs = qint64(info.st_mtim.tv_sec) * 1000 + qint64(info.st_mtim.tv_nsec) / 1000000;
  return fs::file_type::regular;
#else
  std::error_code ec;
  const fs::file_type kind = entry.symlink_status(ec).type();
  if (kind != fs::file_type::regular) return kind;
  const auto size = entry.file_size(ec);
  if (ec) return kind;
  const auto time = entry.last_write_time(ec);
  if (ec) return kind;
  stamp->size = qint64(size);
  // The file clock may count from another epoch than the system clock, so the time is converted
  // before it is counted.
  const auto sinceEpoch = std::chrono::clock_cast<std::chrono::system_clock>(time).time_since_epoch();
  stamp->modifiedMs = std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count();
  return kind;
#endif
}

void purgeCacheJunk(const QString &folder) {
  // Collected first and removed afterwards, so the folder does not change while it is being
  // listed.
  QList<std::pair<QString, fs::file_type>> junk;
  listEntries(folder, [&](const QString &path, fs::file_type type) {
    if (lastComponent(path).startsWith(SongPaths::kCachePrefix)) junk.append({path, type});
  });
  for (const auto &[path, type] : junk) {
    std::error_code ec;
    const fs::path p = toFs(path);
    // The kind is read again right before removing: an entry that changed since the listing stays,
    // and so does a link.
    const fs::file_type now = fs::symlink_status(p, ec).type();
    if (type == fs::file_type::regular && now == fs::file_type::regular) {
      fs::remove(p, ec);
    } else if (type == fs::file_type::directory && now == fs::file_type::directory) {
      fs::remove_all(p, ec);
    }
  }
}

bool copyReplacing(const QString &source, const QString &target) {
  std::error_code ec;
  const fs::path from = toFs(source);
  // Beside the target, so the rename stays within one folder and the old target remains whole
  // until the copy is complete.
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

bool moveFile(const QString &source, const QString &target) {
  std::error_code ec;
  fs::rename(toFs(source), toFs(target), ec);
  if (!ec) return true;
  // A rename cannot cross file systems; then the content is copied and the source removed, and the
  // answer is true once the target is in place.
  if (!copyReplacing(source, target)) return false;
  if (entryExists(source)) fs::remove(toFs(source), ec);
  return true;
}

// A folder that is missing or cannot be opened answers false, not empty.
bool folderIsEmpty(const QString &folder) {
  std::error_code ec;
  fs::directory_iterator it(toFs(folder), ec);
  return !ec && it == fs::directory_iterator();
}

namespace {

qint64 nowMicros() {
  using namespace std::chrono;
  return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

void removeFiles(const QStringList &paths) {
  for (const QString &path : paths) {
    std::error_code ec;
    const fs::path p = toFs(path);
    if (fs::is_regular_file(fs::symlink_status(p, ec))) fs::remove(p, ec);
  }
}

// --- naming ---

QString extensionOf(const QString &name) {
  const qsizetype dot = name.lastIndexOf(u'.');
  // A leading dot starts no extension, and one over five characters is not taken: "a.flac" gives
  // "flac", ".flac" and "a.backup" give "mp3".
  if (dot > 0 && name.size() - dot - 1 <= 5) return name.mid(dot + 1);
  return QStringLiteral("mp3");
}

QString fileNameWithoutExtension(const QString &name) {
  const qsizetype dot = name.lastIndexOf(u'.');
  return dot > 0 ? name.left(dot) : name;
}

QString safeFileName(const QString &text) {
  QString safe = text;
  // Replaces one UTF-16 unit at a time, so the length stays the same: "a.b/c" becomes "a_b_c".
  for (QChar &c : safe) {
    const char16_t u = c.unicode();
    const bool keep = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') ||
                      (u >= u'0' && u <= u'9') || u == u'_' || u == u'-';
    if (!keep) c = u'_';
  }
  return safe;
}

QString extensionFromUrl(const QString &address) {
  const QUrl url(address, QUrl::StrictMode);
  // The path leaves out the query, so "/a.flac?v=1.5" still gives "flac"; an invalid address ends
  // up as "mp3".
  const QString path = url.isValid() ? url.path() : QString();
  const qsizetype dot = path.lastIndexOf(u'.');
  // A dot with nothing after it gives no usable extension either (a name ending in a dot
  // is not kept on every file system).
  if (dot < 0 || path.size() - dot - 1 > 4 || dot == path.size() - 1) return QStringLiteral("mp3");
  // Only a song's extension is kept: a download never lands in the songs folder as a program
  // or a shortcut, and always as a file the folder sync lists.
  const QString extension = path.mid(dot + 1);
  if (!SongPaths::isLibraryExtension(extension)) return QStringLiteral("mp3");
  return extension;
}

QString randomSuffix() { return QString::number(nowMicros(), 36); }

// `taken` must hold comparison forms, as isFree looks them up that way. The name is only chosen,
// not reserved: nothing is created or added to `taken`.
QString uniqueFileAvoiding(const QString &folder, const QString &name, const QSet<QString> &taken) {
  const auto isFree = [&](const QString &path) {
    return !taken.contains(SongPaths::comparisonForm(path)) && !entryExists(path);
  };
  const QString plain = Paths::join(folder, name);
  if (isFree(plain)) return plain;
  const QString stem = fileNameWithoutExtension(name);
  const QString extension = extensionOf(name);
  for (int n = 2;; ++n) {
    const QString candidate = Paths::join(folder, QStringLiteral("%1 (%2).%3").arg(stem).arg(n).arg(extension));
    if (isFree(candidate)) return candidate;
  }
}

}  // namespace SongFiles
