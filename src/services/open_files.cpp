/*
 * Sorts paths handed in from outside into songs, playlists and the kinds that get skipped, imports
 * the first two, and words the outcome for the user. open() runs sort() on a worker, passes the
 * songs to the download service and then the playlist files to the playlist importer. The Result
 * it fills is what message() later turns into lines of text. sort(), localPaths() and the message
 * functions are static and work from their arguments alone, so they need no OpenFiles object.
 */
#include "services/open_files.h"

#include "foundation/workers.h"
#include "models/song_paths.h"
#include "services/download_service.h"
#include "services/locale_controller.h"
#include "services/m3u_playlist.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <qcoro/qcorofuture.h>

#include <algorithm>

namespace {

// The texts of this feature, English and Turkish.
struct Text {
  const char *english;
  const char *turkish;
};
constexpr Text kNotFound{"Not found: {name}", "Bulunamadı: {name}"};
constexpr Text kNotAudio{"Not an audio file: {name}", "Ses dosyası değil: {name}"};
constexpr Text kNoAudioIn{"No audio files in: {name}", "Ses dosyası yok: {name}"};
constexpr Text kDropRefused{"Only audio files, playlists and folders can be dropped here.",
                            "Buraya yalnızca ses dosyaları, çalma listeleri ve klasörler bırakılabilir."};
constexpr Text kDropHint{"Drop to add to your library", "Kütüphanene eklemek için bırak"};

// Picks the language at the moment of the call; `values` fills the placeholders, such as {name},
// in the chosen text.
QString textOf(const Text &text, const LocaleController &locale, const QVariantMap &values = {}) {
  return LocaleController::fillPlaceholders(QString::fromUtf8(locale.isEnglish() ? text.english : text.turkish),
                                            values);
}

// The names of `paths` for a message: the first three, then how many more.
QString namesOf(const QStringList &paths) {
  // With five paths the text is the first three names followed by " (+2)". A path ending in a
  // slash has an empty file name, so the whole path is shown for it instead.
  constexpr qsizetype kShown = 3;
  QStringList names;
  for (qsizetype i = 0; i < std::min(kShown, paths.size()); ++i) {
    const QFileInfo info(paths[i]);
    names.append(info.fileName().isEmpty() ? paths[i] : info.fileName());
  }
  QString text = names.join(QStringLiteral(", "));
  if (paths.size() > kShown) text += QStringLiteral(" (+%1)").arg(paths.size() - kShown);
  return text;
}

// Goes by the name alone and never opens the file. A cache leftover does not count as audio even
// when its name has an audio extension.
bool isAudioFile(const QFileInfo &info) {
  return SongPaths::isAudioName(info.fileName()) && !SongPaths::isCacheLeftover(info.fileName());
}

}  // namespace

// The order of the branches matters: folders are recognised first, so a folder named like a song
// is walked rather than imported. Nothing is deduplicated, so a song named together with its
// folder is listed twice. Skipped paths are kept as they were given.
OpenFiles::Sorted OpenFiles::sort(const QStringList &paths) {
  Sorted sorted;
  for (const QString &path : paths) {
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) {
      sorted.missing.append(path);
    } else if (info.isDir()) {
      QStringList found;
      // Links are not followed, so a link back up the tree cannot make the walk endless.
      QDirIterator walk(info.absoluteFilePath(), QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
      while (walk.hasNext()) {
        walk.next();
        // Other files in a folder are passed over without a notice. Playlists are too, so a folder
        // holding only a playlist ends up among the empty folders.
        if (isAudioFile(walk.fileInfo())) found.append(walk.filePath());
      }
      if (found.isEmpty()) {
        sorted.emptyFolders.append(path);
        continue;
      }
      // Sorted per folder before being appended, so the folder keeps its place among the given
      // paths.
      std::sort(found.begin(), found.end(), [](const QString &a, const QString &b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
      });
      sorted.audio += found;
    } else if (isAudioFile(info)) {
      sorted.audio.append(info.absoluteFilePath());
    } else if (M3uPlaylist::isPlaylistName(info.fileName()) && info.isFile()) {
      sorted.playlists.append(info.absoluteFilePath());
    } else {
      sorted.notAudio.append(path);
    }
  }
  return sorted;
}

QStringList OpenFiles::localPaths(const QList<QUrl> &urls) {
  QStringList paths;
  for (const QUrl &url : urls)
    if (url.isLocalFile()) paths.append(url.toLocalFile());
  return paths;
}

// The members are used after waits, so this object has to outlive the task. `paths` is taken by
// value because the caller's list may be gone by then.
QCoro::Task<OpenFiles::Result> OpenFiles::open(QStringList paths) {
  Result result;
  auto sorting = Workers::run([paths] { return sort(paths); });
  result.sorted = co_await sorting;
  if (!result.sorted.audio.isEmpty()) {
    QList<QUrl> chosen;
    chosen.reserve(result.sorted.audio.size());
    for (const QString &path : std::as_const(result.sorted.audio)) chosen.append(QUrl::fromLocalFile(path));
    try {
      result.added = co_await m_downloads.importFiles(chosen);
    } catch (...) {
      // A failed import is only noted, so the playlists are still tried and message() can report
      // it.
      result.failed = true;
    }
  }
  // After the songs: a playlist dropped with its songs finds them in the library.
  for (const QString &path : std::as_const(result.sorted.playlists))
    result.playlists.append(co_await m_playlists.importFile(path));
  co_return result;
}

// A failure replaces the count of added songs, and the remaining lines follow either way. Two
// added songs and one missing path give two lines: the count, then "Not found: ...".
QString OpenFiles::message(const Result &result, const LocaleController &locale) {
  QStringList lines;
  if (result.failed)
    lines.append(locale.t(QStringLiteral("import_error")));
  else if (!result.added.isEmpty())
    lines.append(locale.t(QStringLiteral("n_added"), {{QStringLiteral("count"), result.added.size()}}));
  const auto skipped = [&](const Text &text, const QStringList &paths) {
    if (!paths.isEmpty()) lines.append(textOf(text, locale, {{QStringLiteral("name"), namesOf(paths)}}));
  };
  for (const PlaylistImport::Result &playlist : result.playlists)
    lines.append(PlaylistImport::message(playlist, locale));
  skipped(kNotFound, result.sorted.missing);
  skipped(kNotAudio, result.sorted.notAudio);
  skipped(kNoAudioIn, result.sorted.emptyFolders);
  return lines.join(u'\n');
}

QString OpenFiles::refusedDropMessage(const LocaleController &locale) { return textOf(kDropRefused, locale); }

QString OpenFiles::dropHint(const LocaleController &locale) { return textOf(kDropHint, locale); }
