#include "services/song_download.h"

#include "foundation/crash_log.h"
#include "foundation/errors.h"
#include "foundation/workers.h"
#include "models/json_form.h"
#include "models/song_paths.h"
#include "platform/paths.h"
#include "services/http_exchange.h"
#include "services/settings_service.h"
#include "services/song_files.h"
#include "services/songs_folder.h"

#include <QCryptographicHash>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryFile>
#include <QUrl>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <filesystem>
#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif
#include <system_error>
#include <utility>

namespace fs = std::filesystem;
using namespace SongFiles;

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
  QString stem = safeFileName(id);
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
    const bool inFolder = SongPaths::comparisonForm(fromFs(path.parent_path())) == SongPaths::comparisonForm(folder);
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

QString SongDownload::fileName(const Song &song) {
  return downloadStem(song) + u'.' + extensionFromUrl(song.downloadUrl());
}

QCoro::Task<QString> SongDownload::download(Song song, std::chrono::milliseconds timeout) {
  const QString folder = co_await m_folder.path();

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
  request.limit = timeout;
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

QCoro::Task<> SongDownload::addServerSongToLibrary(Song song, QString file) {
  // Looked for off the UI thread, where the library read for it is let go of too.
  QList<LocalSong> library = co_await m_settings.getLocalSongs();
  QFuture<bool> looking = Workers::run(
      [songs = std::move(library), wanted = file.toLower()] {
        return std::any_of(songs.cbegin(), songs.cend(),
                           [&](const LocalSong &local) { return local.path().toLower() == wanted; });
      });
  if (co_await looking) co_return;
  const LocalSong entry(SongIdForms::kServerPrefix + song.id(), song.title(), song.artist(), song.album(), file);
  co_await m_settings.addLocalSong(entry);
}
