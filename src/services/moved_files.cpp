#include "services/moved_files.h"

#include "foundation/workers.h"
#include "models/json_form.h"
#include "models/song_paths.h"
#include "services/tag_reader.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <QtConcurrent/QtConcurrentMap>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <utility>

namespace MovedFiles {

namespace {

// The window of audio bytes a fingerprint digests, from the middle of the audio (the start of a
// song is often silence that many songs share).
constexpr qint64 kWindowBytes = 16 * 1024;
// Fewer audio bytes than this are no song to tell from another.
constexpr qint64 kFewestAudioBytes = 1024;
// A FLAC stream has a handful of metadata blocks; a file claiming more is not followed further.
constexpr int kMostFlacBlocks = 1024;

quint32 bigEndian24(const QByteArray &bytes, qsizetype at) {
  return (quint32(quint8(bytes[at])) << 16) | (quint32(quint8(bytes[at + 1])) << 8) | quint32(quint8(bytes[at + 2]));
}

quint32 littleEndian32(const QByteArray &bytes, qsizetype at) {
  return quint32(quint8(bytes[at])) | (quint32(quint8(bytes[at + 1])) << 8) | (quint32(quint8(bytes[at + 2])) << 16) |
         (quint32(quint8(bytes[at + 3])) << 24);
}

// Where the audio of an open file begins: after an ID3v2 tag, or after the metadata blocks of a
// FLAC stream; 0 for other files.
qint64 audioStart(QFile &file, qint64 size) {
  const auto readAt = [&](qint64 offset, qint64 length) { return file.seek(offset) ? file.read(length) : QByteArray(); };
  const QByteArray head = readAt(0, 10);
  if (head.size() == 10 && head.startsWith("ID3") && (quint8(head[6]) | quint8(head[7]) | quint8(head[8]) | quint8(head[9])) < 0x80) {
    const qint64 tagSize = (qint64(quint8(head[6])) << 21) | (qint64(quint8(head[7])) << 14) |
                           (qint64(quint8(head[8])) << 7) | qint64(quint8(head[9]));
    const bool footer = (quint8(head[5]) & 0x10) != 0;
    return std::min(size, 10 + tagSize + (footer ? 10 : 0));
  }
  if (head.startsWith("fLaC")) {
    qint64 at = 4;
    for (int block = 0; block < kMostFlacBlocks && at + 4 <= size; ++block) {
      const QByteArray header = readAt(at, 4);
      if (header.size() < 4) break;
      at += 4 + bigEndian24(header, 1);
      if (quint8(header[0]) & 0x80) break;  // the last metadata block
    }
    return std::min(size, at);
  }
  return 0;
}

// Where the audio of an open file ends: before an ID3v1 tag and an APE tag at its end.
qint64 audioEnd(QFile &file, qint64 start, qint64 size) {
  const auto readAt = [&](qint64 offset, qint64 length) { return file.seek(offset) ? file.read(length) : QByteArray(); };
  qint64 end = size;
  if (end - start >= 128 && readAt(end - 128, 3) == "TAG") end -= 128;
  if (end - start >= 32) {
    const QByteArray footer = readAt(end - 32, 32);
    if (footer.size() == 32 && footer.startsWith("APETAGEX")) {
      // The tag's size counts its items and footer; a header, when flagged, comes on top.
      const qint64 whole = qint64(littleEndian32(footer, 12)) + ((littleEndian32(footer, 20) & 0x80000000u) ? 32 : 0);
      if (whole >= 32 && whole <= end - start) end -= whole;
    }
  }
  return end;
}

// Paths found without a fingerprint in this run (too few audio bytes, unreadable): not read
// again until the next run.
struct Unprintable {
  QMutex mutex;
  QSet<QString> paths;
};

Unprintable &unprintable() {
  static Unprintable state;
  return state;
}

// The paths among `paths` not known to be unprintable.
QStringList worthPrinting(QStringList paths) {
  Unprintable &state = unprintable();
  const QMutexLocker lock(&state.mutex);
  if (state.paths.isEmpty()) return paths;
  paths.removeIf([&](const QString &path) { return state.paths.contains(path); });
  return paths;
}

// The fingerprints of the files, read on the worker pool; those that have none are remembered
// as unprintable.
QCoro::Task<QList<std::optional<FilePrint>>> printsOf(QStringList paths) {
  if (paths.isEmpty()) co_return QList<std::optional<FilePrint>>();
  QFuture<std::optional<FilePrint>> reading = QtConcurrent::mapped(&Workers::pool(), paths, printOf);
  co_await reading;
  // Collected on a worker: a first sync may have printed a hundred thousand files.
  auto collectJob = Workers::run([reading, paths] {
    QList<std::optional<FilePrint>> prints = reading.results();
    Unprintable &state = unprintable();
    const QMutexLocker lock(&state.mutex);
    for (qsizetype i = 0; i < paths.size() && i < prints.size(); ++i)
      if (!prints[i]) state.paths.insert(paths[i]);
    return prints;
  });
  co_return co_await collectJob;
}

QString printKey(const std::optional<FilePrint> &print) {
  if (!print) return {};
  return QString::number(print->size) + u':' + QString::fromLatin1(print->audio);
}

// Length and tags; for a song without a title and artist also its size, so that two untagged
// songs of one length are not taken for one. Empty without a length.
QString detailsKey(const std::optional<SongDetails> &details) {
  if (!details || details->lengthMs <= 0) return {};
  const QChar gap(0x1f);
  QString key = QString::number(details->lengthMs) + gap + details->title + gap + details->artist + gap +
                details->album + gap + details->albumArtist + gap + QString::number(details->track) + gap +
                QString::number(details->disc) + gap + QString::number(details->year);
  if (details->title.isEmpty() && details->artist.isEmpty()) key += gap + QString::number(details->fileSize);
  return key;
}

// One way of telling the same song: pairs the gone entries and candidates whose keys match one
// to one; entries and candidates that share a key with others are blocked from any later pairing.
template <typename GoneKey, typename CandidateKey>
void pairBy(const QList<GoneEntry> &gone, const QList<Candidate> &candidates, GoneKey goneKey,
            CandidateKey candidateKey, QList<bool> &goneDone, QList<bool> &candidateDone, QList<SongFileMove> &moves) {
  QHash<QString, QList<qsizetype>> goneBy, candidatesBy;
  for (qsizetype i = 0; i < gone.size(); ++i)
    if (!goneDone[i])
      if (QString key = goneKey(gone[i]); !key.isEmpty()) goneBy[key].append(i);
  if (goneBy.isEmpty()) return;
  for (qsizetype i = 0; i < candidates.size(); ++i)
    if (!candidateDone[i])
      if (QString key = candidateKey(candidates[i]); !key.isEmpty() && goneBy.contains(key)) candidatesBy[key].append(i);
  for (qsizetype i = 0; i < gone.size(); ++i) {
    if (goneDone[i]) continue;
    const QString key = goneKey(gone[i]);
    const auto found = candidatesBy.constFind(key);
    if (key.isEmpty() || found == candidatesBy.cend()) continue;
    const QList<qsizetype> &sameGone = goneBy[key];
    if (sameGone.size() == 1 && found->size() == 1) {
      moves.append({gone[i].path, candidates[found->first()].path});
      candidateDone[found->first()] = true;
    } else {
      for (qsizetype c : *found) candidateDone[c] = true;  // twins: none of them is paired
    }
    for (qsizetype g : sameGone) goneDone[g] = true;
  }
}

struct NewFile {
  QString path;
  QString form;
};

// The entries of the stored library whose files were inside a complete root and are gone, with
// what was recorded about them; only those that can be recognised.
QList<GoneEntry> goneEntries(const QList<boost::json::object> &raw, const QList<WalkedRoot> &roots,
                             KnownFiles &known, const QList<NewFile> &fresh) {
  QStringList inside;
  for (const WalkedRoot &root : roots)
    if (root.complete) inside.append(SongPaths::comparisonForm(root.root) + u'/');
  QList<GoneEntry> gone;
  if (inside.isEmpty()) return gone;
  QSet<QString> taken;
  taken.reserve(fresh.size());
  for (const NewFile &file : fresh) taken.insert(file.form);
  for (const boost::json::object &entry : raw) {
    const QString path = JsonForm::textFormOr(entry, "path", QString()).trimmed();
    const QString slashed = QString(path).replace(u'\\', u'/');
    const QStringView name = QStringView(slashed).mid(slashed.lastIndexOf(u'/') + 1);
    if (!SongPaths::isAudioName(name) || SongPaths::isCacheLeftover(name)) continue;
    const QString form = SongPaths::comparisonForm(path);
    if (taken.contains(form) || known.contains(path)) continue;
    if (std::none_of(inside.cbegin(), inside.cend(), [&](const QString &root) { return form.startsWith(root); }))
      continue;
    taken.insert(form);  // one gone entry per file; the path rewrite takes every entry of it along
    GoneEntry item{path, std::nullopt, std::nullopt};
    if (const boost::json::value *print = JsonForm::member(entry, "print")) item.print = FilePrint::fromJson(*print);
    if (const boost::json::value *tags = JsonForm::member(entry, "tags")) item.details = SongDetails::fromJson(*tags);
    if (printKey(item.print).isEmpty() && detailsKey(item.details).isEmpty()) continue;
    if (QFileInfo::exists(path)) continue;
    gone.append(std::move(item));
  }
  return gone;
}

}  // namespace

std::optional<FilePrint> printOf(const QString &path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return std::nullopt;
  const qint64 size = file.size();
  const qint64 start = audioStart(file, size);
  const qint64 end = audioEnd(file, start, size);
  const qint64 length = end - start;
  if (length < kFewestAudioBytes) return std::nullopt;
  const qint64 window = std::min(length, kWindowBytes);
  if (!file.seek(start + (length - window) / 2)) return std::nullopt;
  const QByteArray bytes = file.read(window);
  if (bytes.size() != window) return std::nullopt;
  QCryptographicHash digest(QCryptographicHash::Sha1);
  digest.addData(QByteArray::number(length) + ':');
  digest.addData(bytes);
  return FilePrint{size, digest.result().toHex().left(32)};
}

QList<SongFileMove> pair(const QList<GoneEntry> &gone, const QList<Candidate> &candidates) {
  QList<SongFileMove> moves;
  QList<bool> goneDone(gone.size(), false), candidateDone(candidates.size(), false);
  // The same size and audio bytes first, then the same length and tags (a tag editor that
  // moved the file may have changed its size).
  pairBy(gone, candidates, [](const GoneEntry &g) { return printKey(g.print); },
         [](const Candidate &c) { return printKey(c.print); }, goneDone, candidateDone, moves);
  pairBy(gone, candidates, [](const GoneEntry &g) { return detailsKey(g.details); },
         [](const Candidate &c) { return detailsKey(c.details); }, goneDone, candidateDone, moves);
  return moves;
}

bool needsPrint(const LocalSong &song) {
  return !song.print() && !(song.details() && song.details()->lengthMs > 0);
}

QCoro::Task<QList<SongFileMove>> follow(SettingsService &settings, QList<WalkedRoot> roots,
                                        std::shared_ptr<KnownFiles> known) {
  try {
    auto freshJob = Workers::run([roots, known] {
      QList<NewFile> fresh;
      for (const WalkedRoot &root : roots)
        for (const QString &file : root.files)
          if (!known->contains(file)) fresh.append({file, SongPaths::comparisonForm(file)});
      return fresh;
    });
    const QList<NewFile> fresh = co_await freshJob;
    if (fresh.isEmpty()) co_return QList<SongFileMove>();

    QList<boost::json::object> raw = co_await settings.getLocalSongsRaw();
    auto goneJob = Workers::run([raw = std::move(raw), roots, known, fresh]() mutable {
      QList<GoneEntry> gone = goneEntries(raw, roots, *known, fresh);
      raw.clear();  // freed here, not on the UI thread
      return gone;
    });
    const QList<GoneEntry> gone = co_await goneJob;
    if (gone.isEmpty()) co_return QList<SongFileMove>();

    // Only what the gone entries can be compared by is read from the new files.
    const bool wantPrints = std::any_of(gone.cbegin(), gone.cend(), [](const GoneEntry &g) { return g.print.has_value(); });
    const bool wantDetails = std::any_of(gone.cbegin(), gone.cend(), [](const GoneEntry &g) { return !detailsKey(g.details).isEmpty(); });
    QStringList paths;
    paths.reserve(fresh.size());
    for (const NewFile &file : fresh) paths.append(file.path);
    QFuture<Candidate> reading =
        QtConcurrent::mapped(&Workers::pool(), paths, [wantPrints, wantDetails](const QString &path) {
          Candidate candidate{path, std::nullopt, std::nullopt};
          if (wantPrints) candidate.print = printOf(path);
          if (wantDetails) {
            const QFileInfo info(path);
            candidate.details = TagReader::read(path, info.size(), info.lastModified().toMSecsSinceEpoch());
          }
          return candidate;
        });
    co_await reading;
    const QList<Candidate> candidates = reading.results();
    auto pairJob = Workers::run([gone, candidates] { return pair(gone, candidates); });
    const QList<SongFileMove> moves = co_await pairJob;
    if (moves.isEmpty()) co_return moves;

    co_await settings.rewriteMovedPaths(moves);  // every profile's entries follow
    auto knownJob = Workers::run([known, moves] {
      for (const SongFileMove &move : moves) known->insert(move.to);
    });
    co_await knownJob;
    // The details read from a moved file describe it as it is now (a tag edit may have
    // changed its size).
    QHash<QString, const Candidate *> byPath;
    for (const Candidate &candidate : candidates) byPath.insert(candidate.path, &candidate);
    QList<SongFileDetails> details;
    for (const SongFileMove &move : moves)
      if (const Candidate *candidate = byPath.value(move.to); candidate && candidate->details)
        details.append({move.to, *candidate->details});
    co_await settings.setLocalSongDetails(std::move(details));
    co_return moves;
  } catch (...) {
    co_return QList<SongFileMove>();  // nothing recognised: the new files become new songs
  }
}

QCoro::Task<QList<LocalSong>> withPrints(QList<LocalSong> songs) {
  auto pickJob = Workers::run([songs] {
    QStringList paths;
    for (const LocalSong &song : songs)
      if (needsPrint(song)) paths.append(song.path());
    return worthPrinting(std::move(paths));
  });
  QStringList paths = co_await pickJob;
  if (paths.isEmpty()) co_return songs;
  QList<std::optional<FilePrint>> prints = co_await printsOf(paths);
  // The lists go to the worker, to be freed there.
  auto attachJob = Workers::run([songs = std::move(songs), paths = std::move(paths), prints = std::move(prints)]() mutable {
    QHash<QString, const FilePrint *> byPath;
    byPath.reserve(paths.size());
    for (qsizetype i = 0; i < paths.size() && i < prints.size(); ++i)
      if (prints[i]) byPath.insert(paths[i], &*prints[i]);
    for (LocalSong &song : songs)
      if (const FilePrint *print = byPath.value(song.path())) song = song.withPrint(*print);
    return std::move(songs);
  });
  co_return co_await attachJob;
}

QCoro::Task<> rememberPrints(SettingsService &settings, QList<LocalSong> stored, SeenFiles listed) {
  auto songs = std::make_shared<QList<LocalSong>>(std::move(stored));
  auto pickJob = Workers::run([songs, listed] {
    QStringList paths;
    for (const LocalSong &song : std::as_const(*songs))
      if (needsPrint(song) && listed && listed->contains(song.path())) paths.append(song.path());
    return worthPrinting(std::move(paths));
  });
  QStringList paths = co_await pickJob;
  // Freed on a worker, not on the UI thread, and not waited for: nothing here needs the songs
  // any more (freeing a large library's songs is a step of its own).
  Workers::release(std::move(songs));
  if (paths.isEmpty()) co_return;
  QList<std::optional<FilePrint>> prints = co_await printsOf(paths);
  auto foundJob = Workers::run([paths = std::move(paths), prints = std::move(prints)] {
    QList<SongFilePrint> found;
    for (qsizetype i = 0; i < paths.size() && i < prints.size(); ++i)
      if (prints[i]) found.append({paths[i], *prints[i]});
    return found;
  });
  QList<SongFilePrint> found = co_await foundJob;
  if (!found.isEmpty()) co_await settings.setLocalSongPrints(std::move(found));
}

}  // namespace MovedFiles
