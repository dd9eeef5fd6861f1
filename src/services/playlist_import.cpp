/*
 * Turns an M3U file into a new playlist. The entries are read and then sorted by plan(), both
 * through Workers::run, into library songs, files to copy, streams and missing ones; the copies
 * are made next, and each entry is resolved to a song id. Only then is the playlist created, so an
 * error while copying leaves no empty playlist behind. Failures of reading or storing travel in
 * the Result, which message() puts into words.
 */
#include "services/playlist_import.h"

#include "foundation/errors.h"
#include "foundation/log.h"
#include "foundation/workers.h"
#include "models/song_paths.h"
#include "platform/file_picker.h"
#include "services/download_service.h"
#include "services/locale_controller.h"
#include "services/m3u_playlist.h"
#include "services/settings_service.h"
#include "services/song_files.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QUrl>
#include <qcoro/qcorofuture.h>

#include <memory>

namespace {

// What one entry of the file turned out to be.
struct Step {
  // Missing is the default, so an entry that no later test claims ends up counted as not found.
  enum class Kind { Known, Copy, Stream, Missing } kind = Kind::Missing;
  QString value;  // the library id (Known), the file to copy (Copy), the address (Stream)
  M3uPlaylist::Entry entry;
};

// The entries matched against the library's paths: by the path as written, by its real path,
// and last by the real paths of the library's files (built only when needed).
QList<Step> plan(const QList<M3uPlaylist::Entry> &entries, const QList<LocalSong> &library) {
  using SongPaths::comparisonForm;
  // Keys are comparison forms, and every lookup must use the same form. Two library songs with the
  // same form leave the later one's id.
  QHash<QString, QString> byPath;
  byPath.reserve(library.size());
  for (const LocalSong &song : library) byPath.insert(comparisonForm(song.path()), song.id());
  std::unique_ptr<QHash<QString, QString>> byRealPath;
  const auto realPath = [](const QString &path) {
    // canonicalFilePath() resolves links and gives an empty string for a file that does not exist;
    // callers test for that, so that missing files never match each other through an empty key.
    const QString real = QFileInfo(path).canonicalFilePath();
    return real.isEmpty() ? QString() : comparisonForm(real);
  };

  QList<Step> steps;
  steps.reserve(entries.size());
  for (const M3uPlaylist::Entry &entry : entries) {
    Step step{Step::Kind::Missing, QString(), entry};
    if (entry.stream) {
      step.kind = Step::Kind::Stream;
      step.value = entry.location;
      steps.append(step);
      continue;
    }
    const QString real = realPath(entry.location);
    // The lookups go from cheap to costly. If /link leads to /music, an entry /link/a.mp3 finds
    // the library's /music/a.mp3 by its real path; an entry /music/a.mp3 with /link/a.mp3 in the
    // library needs the third lookup.
    QString id = byPath.value(comparisonForm(entry.location));
    if (id.isEmpty() && !real.isEmpty()) id = byPath.value(real);
    if (id.isEmpty() && !real.isEmpty()) {
      // Resolving every library file asks the disk for each, so the table is built at the first
      // entry that needs it and reused for the rest.
      if (!byRealPath) {
        byRealPath = std::make_unique<QHash<QString, QString>>();
        for (const LocalSong &song : library)
          if (const QString form = realPath(song.path()); !form.isEmpty()) byRealPath->insert(form, song.id());
      }
      id = byRealPath->value(real);
    }
    if (!id.isEmpty()) {
      step.kind = Step::Kind::Known;
      step.value = id;
    } else if (const QFileInfo file(entry.location); !real.isEmpty() && file.isFile() &&
                                                   SongPaths::isAudioName(file.fileName())) {
      // Copied from where it really lies (the same file named twice is copied once).
      step.kind = Step::Kind::Copy;
      step.value = file.canonicalFilePath();
    }
    steps.append(step);
  }
  return steps;
}

// The id a streamed address is kept under: one the library knows it by, else one made of the
// address itself (the same address gives the same id on every import).
QString streamId(const QString &address, const QHash<QString, QString> &knownStreams) {
  if (const QString known = knownStreams.value(address); !known.isEmpty()) return known;
  // SHA-1 gives 40 hex digits, of which the first 16 are kept; with the prefix the id has 23
  // characters.
  const QByteArray digest = QCryptographicHash::hash(address.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
  return QStringLiteral("stream_") + QString::fromLatin1(digest);
}

// A streamed song from its entry: "<artist> - <title>" as an export writes it.
Song streamSong(const QString &id, const M3uPlaylist::Entry &entry) {
  QString title = entry.title;
  QString artist;
  // The first separator splits, so "A - B - C" gives artist "A" and title "B - C". One at the very
  // start does not count, as it would leave an empty artist.
  if (const qsizetype cut = title.indexOf(QLatin1String(" - ")); cut > 0) {
    artist = title.left(cut);
    title = title.mid(cut + 3);
  }
  // A nameless stream takes the last part of its address, or the whole address when that ends in a
  // slash.
  if (title.isEmpty()) title = QUrl(entry.location).fileName();
  if (title.isEmpty()) title = entry.location;
  // Entry lengths are in seconds, songs hold milliseconds: 250 becomes 250000. Zero or a negative
  // length is stored as 0.
  return Song(id, title, artist, QString(), entry.seconds > 0 ? qint64(entry.seconds) * 1000 : 0, std::nullopt,
              entry.location, entry.location);
}

}  // namespace

PlaylistImport::PlaylistImport(DownloadService &downloads) : m_downloads(downloads), m_settings(downloads.settings()) {}

QCoro::Task<PlaylistImport::Result> PlaylistImport::importFile(QString path) {
  Result result;
  result.name = QFileInfo(path).completeBaseName();
  // A file named just ".m3u" has an empty base name, so its full name is used instead.
  if (result.name.isEmpty()) result.name = QFileInfo(path).fileName();

  using Read = std::pair<QList<M3uPlaylist::Entry>, Result::Failure>;
  auto reading = Workers::run([path]() -> Read {
    try {
      // Checked before reading, so that an oversized file is not loaded at all.
      if (QFileInfo(path).size() > M3uPlaylist::kMaxFileBytes) return {{}, Result::Failure::TooLarge};
      return {M3uPlaylist::readFile(path), Result::Failure::None};
    } catch (const VirelError &error) {
      qCWarning(lcLibrary, "playlist file not read: %s", qUtf8Printable(error.message()));
      // The size is asked again, so that a file grown past the limit since the first check is
      // reported as too large and not as unreadable.
      const bool tooLarge = QFileInfo(path).size() > M3uPlaylist::kMaxFileBytes;
      return {{}, tooLarge ? Result::Failure::TooLarge : Result::Failure::NotAPlaylist};
    }
  });
  auto [entries, failure] = co_await reading;
  if (failure != Result::Failure::None) {
    result.failure = failure;
    co_return result;
  }

  try {
    QList<LocalSong> library = co_await m_settings.getLocalSongs();
    auto planning = Workers::run([entries, library = std::move(library)] { return plan(entries, library); });
    const QList<Step> steps = co_await planning;

    // The files from outside the library, copied in one go in the file's order.
    QList<QUrl> toCopy;
    QSet<QString> listed;
    for (const Step &step : steps) {
      // The value is the real path, so two entries reaching one file through different links lead
      // to one copy.
      if (step.kind != Step::Kind::Copy || listed.contains(step.value)) continue;
      listed.insert(step.value);
      toCopy.append(QUrl::fromLocalFile(step.value));
    }
    QHash<QString, QString> copiedIds;  // the file copied -> its new id
    if (!toCopy.isEmpty()) {
      const QList<LocalSong> added = co_await m_downloads.importFiles(toCopy);
      // Copies that failed are left out of the answer, the others keep their order and their
      // file's name as title.
      qsizetype next = 0;
      // Pairs files with answers by walking both lists. If A, B and C were sent and B failed, the
      // answer is A, C: A matches, B's name differs from C's title and is passed over, then C
      // matches.
      for (const QUrl &file : std::as_const(toCopy)) {
        if (next >= added.size()) break;
        if (added[next].title() != SongFiles::fileNameWithoutExtension(SongFiles::lastComponent(file.toLocalFile())))
          continue;
        copiedIds.insert(file.toLocalFile(), added[next].id());
        ++next;
      }
    }

    QHash<QString, QString> knownStreams;
    for (const Song &song : co_await m_settings.getStreamedMeta())
      if (Song::isNetworkAddress(song.streamUrl())) knownStreams.insert(song.streamUrl(), song.id());

    QStringList ids;
    QList<Song> newStreams;
    QSet<QString> taken;
    for (const Step &step : steps) {
      QString id;
      switch (step.kind) {
        case Step::Kind::Known: id = step.value; break;
        // A failed copy has no id here; the empty string makes it count as not found below.
        case Step::Kind::Copy: id = copiedIds.value(step.value); break;
        case Step::Kind::Stream:
          id = streamId(step.value, knownStreams);
          if (!knownStreams.contains(step.value)) {
            // Entered at once, so that the same address further down the file gets this id without
            // a second new record.
            knownStreams.insert(step.value, id);
            newStreams.append(streamSong(id, step.entry));
          }
          break;
        case Step::Kind::Missing: break;
      }
      // Not-found entries are counted per line, so one missing file named twice counts as two. A
      // repeated song that was found is dropped without being counted anywhere.
      if (id.isEmpty()) {
        ++result.notFound;
        continue;
      }
      if (taken.contains(id)) continue;  // a playlist holds a song once
      taken.insert(id);
      ids.append(id);
    }

    const Playlist playlist = co_await m_settings.createPlaylist(result.name);
    // The stream records are saved before their ids join the playlist, so that it does not point
    // to songs the store has no data for.
    for (const Song &song : std::as_const(newStreams)) co_await m_settings.saveStreamedMeta(song);
    co_await m_settings.addSongsToPlaylist(playlist.id(), ids);
    // The name is read back from the created playlist, so the message shows the one it really
    // carries.
    result.name = playlist.name();
    result.added = int(ids.size());
    qCInfo(lcLibrary, "playlist %s imported: %d songs, %d entries not found", qUtf8Printable(result.name),
           result.added, result.notFound);
  } catch (const std::exception &error) {
    qCWarning(lcLibrary, "playlist import failed: %s", error.what());
    result.failure = Result::Failure::Store;
  }
  co_return result;
}

QCoro::Task<std::optional<PlaylistImport::Result>> PlaylistImport::importFromPicker(QString title) {
  FilePicker *picker = m_downloads.picker();
  // Having no picker is an error and throws, whereas choosing nothing, or something that is not a
  // local file, returns nullopt, which differs from a Result with a failure.
  if (!picker) throw VirelError(QStringLiteral("no file picker"));
  FilePicker::Request request;
  request.title = title;
  request.filterLabel = QStringLiteral("M3U");
  request.filterPatterns = {QStringLiteral("*.m3u"), QStringLiteral("*.m3u8")};
  request.multiple = false;
  const QList<QUrl> chosen = co_await picker->openFiles(request);
  if (chosen.isEmpty() || !chosen.first().isLocalFile()) co_return std::nullopt;
  co_return co_await importFile(chosen.first().toLocalFile());
}

QString PlaylistImport::message(const Result &result, const LocaleController &locale) {
  const QVariantMap name{{QStringLiteral("name"), result.name}};
  switch (result.failure) {
    case Result::Failure::TooLarge: return locale.t(QStringLiteral("playlist_too_large"), name);
    case Result::Failure::NotAPlaylist: return locale.t(QStringLiteral("playlist_unreadable"), name);
    case Result::Failure::Store: return locale.t(QStringLiteral("import_error"));
    case Result::Failure::None: break;
  }
  QString text = locale.t(QStringLiteral("playlist_imported"),
                          {{QStringLiteral("name"), result.name}, {QStringLiteral("count"), result.added}});
  // The second line appears only if something was missing: 12 added and 2 not found give two
  // lines, 12 and 0 just the first.
  if (result.notFound > 0)
    text += u'\n' + locale.t(QStringLiteral("playlist_not_found"), {{QStringLiteral("count"), result.notFound}});
  return text;
}
