#include "services/library_records.h"

#include "foundation/workers.h"
#include "foundation/guarded.h"
#include "foundation/log.h"
#include "models/json_form.h"
#include "models/song_paths.h"
#include "models/text_pool.h"
#include "foundation/errors.h"
#include "services/library_salvage.h"
#include "services/preference_keys.h"
#include "services/preference_store.h"

#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <qplatformdefs.h>
#include <QStringDecoder>
#include <QThread>
#include <QStringEncoder>

#include <qcoro/qcorofuture.h>

#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/monotonic_resource.hpp>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <functional>
#include <vector>
#include <memory>
#include <type_traits>
#include <utility>

// The library records: the songs of the songs folder and the songs downloaded from the server
// as the preference store keeps them for each profile, the details of the streamed songs the
// collections name, the collections resolved to songs, and the upkeep (clean-up, paths
// rewritten after songs moved).

namespace json = boost::json;
using JsonForm::decodeArray;
using JsonForm::decodeObject;
using JsonForm::textFormOr;
using JsonForm::tryDecodeArray;
using JsonForm::tryDecodeObject;
using SongIdForms::kLocalPrefix;
using SongIdForms::kServerPrefix;

// A change of a stored library made on a worker: the new list, encoded.
struct LibraryText::Change {
  StoredText text;
  bool droppedNonObjects = false;  // an element that is no song entry was left out
  std::exception_ptr error;
};

namespace {

using SongPaths::extensionOfName;
using SongPaths::isLibraryExtension;
using SongPaths::libraryExtensions;

// The comparison form of a stored path.
QString normPath(const QString &path) { return SongPaths::storedForm(path); }

QString replacePrefix(const QString &path, const QString &oldFolder, const QString &newFolder) {
  return newFolder + path.mid(oldFolder.size());
}

// True when `path` is the folder itself or lies below it; a sibling whose name merely
// extends the folder's name does not.
bool liesIn(const QString &path, const QString &folder) {
  if (!path.startsWith(folder)) return false;
  if (path.size() == folder.size() || folder.endsWith(u'/') || folder.endsWith(u'\\')) return true;
  const QChar next = path.at(folder.size());
  return next == u'/' || next == u'\\';
}

bool fileExists(const QString &path) {
  if (path.isEmpty()) return false;
#if defined(Q_OS_UNIX)
  // Asked for every song of a large library: one call to the system, without the file
  // information object's own work. Any answer but "there" or "not there" (a folder that may
  // not be searched) is left to the file information, which tells it as it always did.
  QT_STATBUF status;
  if (QT_STAT(QFile::encodeName(path).constData(), &status) == 0) return !S_ISDIR(status.st_mode);
  if (errno == ENOENT || errno == ENOTDIR) return false;
#endif
  const QFileInfo info(path);
  return info.exists() && !info.isDir();
}

// The same test, answered from `seen` for the files listed there.
bool fileExists(const QString &path, const SeenFiles &onDisk) {
  return (onDisk && onDisk->contains(path)) || fileExists(path);
}

QString fileNameOf(const QString &slashedPath) {
  return slashedPath.mid(slashedPath.lastIndexOf(u'/') + 1);
}

// Extension of a whole path as the clean-up reads it (not lower-cased yet): also empty when
// the text from the last "." on is longer than 6 characters.
QStringView extensionOfPath(const QString &path) {
  const qsizetype dot = path.lastIndexOf(u'.');
  if (dot <= 0 || path.size() - dot > 6) return {};
  return QStringView(path).mid(dot + 1);
}

// The last segment of a path whose separators may be either slash.
QStringView lastSegment(const QString &path) {
  return QStringView(path).mid(std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\')) + 1);
}

QString pathOf(const json::object &entry) { return textFormOr(entry, "path", QString()); }
QString idOf(const json::object &entry) { return textFormOr(entry, "id", QString()); }

// --- Work done off the UI thread ----------------------------------------------------------

struct LocalSongsScan {
  QList<LocalSong> songs;
  bool droppedNonObjects = false;  // an element that is no song entry was passed over
  // Every element was taken as a song, each under a path without backslashes or surrounding
  // blanks: then a clean-up with the same seen files keeps every entry (SurvivalTest asks the
  // same of each such path).
  bool keepsEverything = false;
  std::exception_ptr error;
};

// A path that is its own trimmed form, with slashes only.
bool isPlainPath(const QString &path) {
  return !path.contains(u'\\') && (path.isEmpty() || (!path.front().isSpace() && !path.back().isSpace()));
}

// What one piece of a library list gave: the songs it lists, each with the comparison form of
// its path, and every form it claimed (a later entry of the same file is passed over, also when
// the first one's file is gone).
struct PieceScan {
  QList<LocalSong> songs;
  QList<QString> forms;  // of each song
  QSet<QString> claimed;
  qsizetype elements = 0;
  bool droppedNonObjects = false;
  bool plainPaths = true;
  std::exception_ptr error;
};

// `pieces`: how many pieces the whole list was cut into, for the first: its list of songs is
// made with room for all of them (the others join it), while the others are still being read.
PieceScan scanEntries(const json::array &entries, const SeenFiles &onDisk, bool showDetails, qsizetype pieces = 1) {
  PieceScan out;
  out.elements = qsizetype(entries.size());
  out.claimed.reserve(out.elements);
  out.songs.reserve(out.elements * pieces + (pieces > 1 ? out.elements / 8 : 0));
  out.forms.reserve(out.elements);
  TextPool shared;  // the artists, albums and genres, each held once
  for (const json::value &value : entries) {
    if (!value.is_object()) {
      out.droppedNonObjects = true;
      continue;
    }
    const json::object &entry = value.get_object();
    QString slashed = pathOf(entry);
    QString form = normPath(slashed);
    out.plainPaths = out.plainPaths && isPlainPath(slashed);
    slashed.replace(u'\\', u'/');
    const QString name = fileNameOf(slashed);
    if (SongPaths::isCacheLeftover(name) || !libraryExtensions().contains(extensionOfName(name))) continue;
    if (form.isEmpty()) continue;
    const qsizetype before = out.claimed.size();
    out.claimed.insert(form);  // marked before the existence test
    if (out.claimed.size() == before) continue;
    if (!fileExists(slashed, onDisk)) continue;
    LocalSong song = LocalSong::fromJson(entry, &shared);
    out.songs.append(showDetails ? song.showingDetails() : std::move(song));
    out.forms.append(std::move(form));
  }
  return out;
}

// One piece of a library text decoded: `body` with the list's opening and closing brackets
// added where it lacks them. DecodeError when it is no JSON list.
json::array decodePiece(QByteArrayView body, bool addOpening, bool addClosing) {
  json::stream_parser parser;
  // Its elements taken from large blocks that go at once (freeing 100,000 entries' members one
  // by one took as long as a tenth of the read).
  parser.reset(json::make_shared_resource<json::monotonic_resource>());
  boost::system::error_code error;
  if (addOpening) parser.write("[", 1, error);
  if (!error) parser.write(body.data(), size_t(body.size()), error);
  if (!error && addClosing) parser.write("]", 1, error);
  if (!error) parser.finish(error);
  if (error) throw DecodeError(QStringLiteral("invalid JSON: %1").arg(QString::fromStdString(error.message())));
  json::value value = parser.release();
  if (!value.is_array()) throw DecodeError(QStringLiteral("stored value is not a JSON list"));
  return std::move(value.get_array());
}

PieceScan scanPiece(QByteArrayView body, bool addOpening, bool addClosing, const SeenFiles &onDisk, bool showDetails,
                    qsizetype pieces = 1) {
  try {
    return scanEntries(decodePiece(body, addOpening, addClosing), onDisk, showDetails, pieces);
  } catch (...) {
    PieceScan failed;
    failed.error = std::current_exception();
    return failed;
  }
}

// A large library is read in pieces side by side, one a worker: this long at least, in as many
// pieces as there are cores (at most four).
constexpr qsizetype kPieceFrom = 2 * 1024 * 1024;

// Where a library text may be cut into pieces that each hold whole entries: after an entry's
// closing brace followed by ",{\"" (the program writes its lists without blanks). The same
// bytes inside a title make a cut within a text: the piece before it then ends inside that
// text and is no JSON list, and the whole text is read in one piece instead.
QList<qsizetype> entryCuts(const QByteArray &text, int pieces) {
  QList<qsizetype> cuts;
  for (int i = 1; i < pieces; ++i) {
    const qsizetype from = std::max(text.size() * i / pieces, cuts.isEmpty() ? qsizetype(0) : cuts.back() + 1);
    const qsizetype at = text.indexOf(QByteArrayView("},{\""), from);
    if (at < 0) break;
    cuts.append(at + 1);
  }
  return cuts;
}

// The pieces' songs in order, an entry passed over when an earlier piece claimed its file.
LocalSongsScan joinedPieces(QList<PieceScan> pieces) {
  LocalSongsScan out;
  qsizetype elements = 0, total = 0;
  bool plainPaths = true;
  for (const PieceScan &piece : std::as_const(pieces)) total += piece.songs.size();
  out.songs = std::move(pieces.front().songs);  // made with room for the others
  out.songs.reserve(total);
  for (qsizetype i = 0; i < pieces.size(); ++i) {
    PieceScan &piece = pieces[i];
    elements += piece.elements;
    plainPaths = plainPaths && piece.plainPaths;
    out.droppedNonObjects = out.droppedNonObjects || piece.droppedNonObjects;
    for (qsizetype k = 0; i > 0 && k < piece.songs.size(); ++k) {
      const auto claimedBefore = [&](const PieceScan &earlier) { return earlier.claimed.contains(piece.forms[k]); };
      if (std::any_of(pieces.cbegin(), pieces.cbegin() + i, claimedBefore)) continue;
      out.songs.append(std::move(piece.songs[k]));
    }
  }
  out.keepsEverything = plainPaths && out.songs.size() == elements;
  Workers::release(std::move(pieces));  // their paths' forms, freed beside the answer
  return out;
}

// The usable songs of a library text; a large text is read in pieces on several workers.
QCoro::Task<LocalSongsScan> scanLocalSongs(StoredText text, SeenFiles onDisk, bool showDetails) {
  const QByteArray bytes = text.utf8();
  const int cores = std::clamp(QThread::idealThreadCount(), 1, 4);
  const QList<qsizetype> cuts = bytes.size() >= kPieceFrom ? entryCuts(bytes, cores) : QList<qsizetype>{};
  QList<QFuture<PieceScan>> reading;
  for (qsizetype i = 0; i <= cuts.size(); ++i) {
    const qsizetype from = i == 0 ? 0 : cuts[i - 1] + 1;  // after the comma
    const qsizetype to = i == cuts.size() ? bytes.size() : cuts[i];
    const qsizetype pieces = i == 0 ? cuts.size() + 1 : 1;
    reading.append(Workers::run([bytes, from, to, first = i == 0, last = i == cuts.size(), onDisk, showDetails, pieces] {
      return scanPiece(QByteArrayView(bytes).sliced(from, to - from), !first, !last, onDisk, showDetails, pieces);
    }));
  }
  // Each piece taken out of its future: a copy would share its lists with the one the future
  // keeps, and moving the songs out of it would then copy them all.
  QList<PieceScan> pieces;
  for (QFuture<PieceScan> &piece : reading) {
    co_await piece;
    pieces.append(piece.takeResult());
  }
  const bool piecesRead = pieces.size() == 1 || std::none_of(pieces.cbegin(), pieces.cend(), [](const PieceScan &piece) {
                       return bool(piece.error);
                     });
  if (!piecesRead) {
    Workers::release(std::move(pieces));
    QFuture<PieceScan> again = Workers::run(scanPiece, QByteArrayView(bytes), false, false, onDisk, showDetails, qsizetype(1));
    co_await again;
    pieces = QList<PieceScan>();
    pieces.append(again.takeResult());
  }
  LocalSongsScan scan;
  if (pieces.front().error) {
    scan.error = pieces.front().error;
    co_return scan;
  }
  QFuture<LocalSongsScan> joining = Workers::run(joinedPieces, std::move(pieces));
  co_return co_await joining;
}

// A read of a profile's songs started ahead of its first getLocalSongs (at start, while the
// window is being made): that call takes its answer when nothing changed meanwhile. One at a
// time, on the UI thread.
struct PreparedRead {
  const PreferenceStore *store = nullptr;
  QString key;
  StoredText text;
  bool showDetails = false;
  QFuture<LocalSongsScan> scan;
};

std::optional<PreparedRead> &preparedRead() {
  static std::optional<PreparedRead> slot;
  return slot;
}

QCoro::Task<> answerPrepared(QPromise<LocalSongsScan> promise, StoredText text, bool showDetails) {
  LocalSongsScan scan = co_await scanLocalSongs(std::move(text), {}, showDetails);
  promise.addResult(std::move(scan));
  promise.finish();
}

// The prepared read's answer for this read, when it is one; any other read lets it go (on a
// worker: its songs are many).
std::optional<QFuture<LocalSongsScan>> takePrepared(const PreferenceStore *store, const QString &key,
                                                    const StoredText &text, bool showDetails, const SeenFiles &seen) {
  std::optional<PreparedRead> prepared = std::exchange(preparedRead(), std::nullopt);
  if (!prepared) return std::nullopt;
  if (prepared->store == store && prepared->key == key && prepared->text.isSharedWith(text) &&
      prepared->showDetails == showDetails && !seen)
    return std::move(prepared->scan);
  Workers::pool().start([unused = std::move(*prepared)]() mutable { unused = PreparedRead(); });
  return std::nullopt;
}

using LocalSongsMerge = LibraryText::Change;

// Writes a JSON array element by element, as JsonForm::serialize writes the whole array, without
// building the array first: only one element's tree exists at a time, and the text grows in
// place, decoded piece by piece. (A large library would otherwise be built, encoded and
// copied whole several times over; fresh memory is expensive.)
class ArrayWriter {
 public:
  ArrayWriter() { m_text.append('['); }

  // A json::value or json::object.
  template <typename Element>
  void append(const Element &element) {
    if (m_count++ > 0) m_text.append(',');
    json::serializer serializer;
    serializer.reset(&element);
    char chunk[4096];
    while (!serializer.done()) {
      const json::string_view part = serializer.read(chunk, sizeof chunk);
      m_text.append(part.data(), qsizetype(part.size()));
    }
  }

  // The list written; DecodeError when a text in it was not UTF-8 (only UTF-8 is stored).
  StoredText finish() {
    m_text.append(']');
    m_text.squeeze();
    std::optional<StoredText> text = StoredText::fromUtf8(std::move(m_text));
    if (!text) throw DecodeError(QStringLiteral("a text to store is not valid UTF-8"));
    return *text;
  }

 private:
  QByteArray m_text;
  qsizetype m_count = 0;
};

// The stored list after adding each song in order: a song replaces every earlier entry
// (stored or earlier in `songs`) with its id or its path.
LocalSongsMerge mergeLocalSongs(const StoredText &stored, const QList<LocalSong> &songs) {
  LocalSongsMerge out;
  try {
    const json::array entries = decodeArray(stored);
    QSet<QString> laterIds, laterForms;
    laterIds.reserve(songs.size());
    laterForms.reserve(songs.size());
    QList<bool> keepNew(songs.size(), false);
    for (qsizetype i = songs.size() - 1; i >= 0; --i) {
      const QString form = normPath(songs[i].path());
      keepNew[i] = !laterIds.contains(songs[i].id()) && !laterForms.contains(form);
      laterIds.insert(songs[i].id());
      laterForms.insert(form);
    }
    ArrayWriter result;
    for (const json::value &element : entries) {
      if (!element.is_object()) {
        out.droppedNonObjects = true;
        continue;
      }
      const json::object &entry = element.get_object();
      if (laterIds.contains(idOf(entry)) || laterForms.contains(normPath(pathOf(entry)))) continue;
      result.append(element);
    }
    for (qsizetype i = 0; i < songs.size(); ++i)
      if (keepNew[i]) result.append(songs[i].toJson());
    out.text = result.finish();
  } catch (...) {
    out.error = std::current_exception();
  }
  return out;
}

struct CleanupScan {
  qsizetype keptCount = 0;
  StoredText keptText;  // the kept entries, encoded; only when some were dropped
  qsizetype total = 0;
  QStringList droppedIds;  // ids of dropped entries that no surviving entry carries
  bool droppedNonObjects = false;
  QSet<int> keptIn;  // the unavailable folders (by place) whose entries stayed only because of them
  std::exception_ptr error;
};

// Whether each entry of a library, in order, survives the clean-up: a usable path (library
// extension, no cache left-over, a file there) not named by an earlier survivor. `Key` is how
// a survivor's comparison form is remembered: the form itself (exact), or its hash (less
// memory; a collision reads as a duplicate, for a caller to whom that only means "look closer").
template <typename Key>
class SurvivalTest {
 public:
  // `expected`: about how many entries will be tested (a hint that spares rehashing).
  // `unavailable`: comparison forms of folders (each ending in "/") that are missing or could
  // not be listed in full; a missing file inside one of them is not taken as gone.
  SurvivalTest(SeenFiles onDisk, qsizetype expected, QStringList unavailable = {})
      : m_onDisk(std::move(onDisk)), m_unavailable(std::move(unavailable)) {
    m_forms.reserve(expected);
  }

  bool survives(const QString &storedPath) {
    const QString path = storedPath.trimmed();
    // A path read with replacement characters (its stored bytes are damaged) names no file
    // that can be looked for: whether the file is there cannot be told.
    if (!isLibraryExtension(extensionOfPath(path)) || SongPaths::isCacheLeftover(lastSegment(path)) ||
        path.isEmpty() ||
        !(fileExists(path, m_onDisk) || path.contains(QChar::ReplacementCharacter) || inUnavailableFolder(path)))
      return false;
    const QString form = normPath(path);
    if (form.isEmpty()) return false;
    const qsizetype before = m_forms.size();
    if constexpr (std::is_same_v<Key, QString>)
      m_forms.insert(form);
    else
      m_forms.insert(Key(qHash(form)));
    return m_forms.size() != before;
  }

  // The unavailable folders (by their place in the list) in which an entry survived only
  // because the folder could not be looked at.
  const QSet<int> &keptInUnavailableFolders() const { return m_keptIn; }

 private:
  bool inUnavailableFolder(const QString &path) {
    if (m_unavailable.isEmpty()) return false;
    const QString form = normPath(path);
    for (int i = 0; i < m_unavailable.size(); ++i) {
      if (!form.startsWith(m_unavailable[i])) continue;
      m_keptIn.insert(i);
      return true;
    }
    return false;
  }

  SeenFiles m_onDisk;
  QStringList m_unavailable;
  QSet<int> m_keptIn;
  QSet<Key> m_forms;  // comparison forms of the survivors
};

// Reads a stored library as a stream, without building it, to learn whether the clean-up
// keeps every entry. Gives up at anything the full scan must look at: an entry that does not
// survive, an element that is not an object, an "id" or "path" that is not text or comes
// twice, text that does not decode.
class KeepsEverything {
 public:
  // True when every entry survives; `total` is then the number of entries.
  static bool check(const StoredText &text, const SeenFiles &onDisk, const QStringList &unavailable, qsizetype *total,
                    QSet<int> *keptIn) {
    const QByteArray &utf8 = text.utf8();
    json::basic_parser<Handler> parser(json::parse_options{}, onDisk, utf8.size(), unavailable);
    json::error_code ec;
    const size_t size = size_t(utf8.size());
    if (parser.write_some(false, utf8.constData(), size, ec) != size || ec) return false;
    if (text.isEmpty() || !parser.done()) return false;
    *total = parser.handler().entries;
    *keptIn = parser.handler().test.keptInUnavailableFolders();
    return true;
  }

 private:
  struct Handler {
    static constexpr std::size_t max_object_size = std::size_t(-1);
    static constexpr std::size_t max_array_size = std::size_t(-1);
    static constexpr std::size_t max_key_size = std::size_t(-1);
    static constexpr std::size_t max_string_size = std::size_t(-1);

    // A stored entry takes some 100 to 200 characters.
    Handler(SeenFiles onDisk, qsizetype textSize, const QStringList &unavailable)
        : test(std::move(onDisk), textSize / 100, unavailable) {}

    SurvivalTest<size_t> test;  // a suspected duplicate hands over to the full scan
    qsizetype entries = 0;
    int depth = 0;             // 1 inside the list, 2 inside an entry
    enum class Member { Other, Id, Path } member = Member::Other;  // of the value that follows
    bool sawId = false;
    bool sawPath = false;
    std::string key;
    std::string text;          // the value being read
    std::string path;

    static bool stop(json::error_code &ec) {
      ec = json::make_error_code(json::error::extra_data);  // any error: the full scan decides
      return false;
    }
    // A member value of an entry other than text: fine unless it is the id or the path.
    bool otherValue(json::error_code &ec) {
      if (depth == 2 && member != Member::Other) return stop(ec);
      return depth >= 2 || stop(ec);  // a list element that is not an object
    }

    bool on_document_begin(json::error_code &) { return true; }
    bool on_document_end(json::error_code &) { return true; }
    // A nested value of an entry; the list itself at depth 0.
    bool enter(json::error_code &ec) {
      if (depth == 1 || (depth == 2 && member != Member::Other)) return stop(ec);
      ++depth;
      return true;
    }

    bool on_array_begin(json::error_code &ec) { return enter(ec); }
    bool on_array_end(std::size_t, json::error_code &) {
      --depth;
      return true;
    }
    bool on_object_begin(json::error_code &ec) {
      if (depth == 0) return stop(ec);  // the list must be an array
      if (depth != 1) return enter(ec);
      sawId = sawPath = false;
      path.clear();
      ++depth;
      return true;
    }
    bool on_object_end(std::size_t, json::error_code &ec) {
      --depth;
      if (depth != 1) return true;
      ++entries;
      return test.survives(sawPath ? QString::fromUtf8(path.data(), qsizetype(path.size())) : QString()) || stop(ec);
    }
    bool on_string_part(json::string_view part, std::size_t, json::error_code &) {
      text.append(part.data(), part.size());
      return true;
    }
    bool on_string(json::string_view part, std::size_t, json::error_code &ec) {
      if (depth < 2) return stop(ec);
      if (depth == 2 && member == Member::Path) {
        path = std::move(text);
        path.append(part.data(), part.size());
      }
      text.clear();
      return true;
    }
    bool on_key_part(json::string_view part, std::size_t, json::error_code &) {
      key.append(part.data(), part.size());
      return true;
    }
    bool on_key(json::string_view part, std::size_t, json::error_code &ec) {
      key.append(part.data(), part.size());
      member = Member::Other;
      if (depth == 2 && key == "id") {
        if (std::exchange(sawId, true)) return stop(ec);
        member = Member::Id;
      } else if (depth == 2 && key == "path") {
        if (std::exchange(sawPath, true)) return stop(ec);
        member = Member::Path;
      }
      key.clear();
      return true;
    }
    bool on_number_part(json::string_view, json::error_code &) { return true; }
    bool on_int64(std::int64_t, json::string_view, json::error_code &ec) { return otherValue(ec); }
    bool on_uint64(std::uint64_t, json::string_view, json::error_code &ec) { return otherValue(ec); }
    bool on_double(double, json::string_view, json::error_code &ec) { return otherValue(ec); }
    bool on_bool(bool, json::error_code &ec) { return otherValue(ec); }
    bool on_null(json::error_code &ec) { return otherValue(ec); }
    bool on_comment_part(json::string_view, json::error_code &ec) { return stop(ec); }
    bool on_comment(json::string_view, json::error_code &ec) { return stop(ec); }
  };
};

CleanupScan scanForCleanup(const StoredText &text, const SeenFiles &onDisk, const QStringList &unavailable) {
  CleanupScan out;
  try {
    // Mostly there is nothing to drop: learnt from the text as it streams by.
    if (KeepsEverything::check(text, onDisk, unavailable, &out.total, &out.keptIn)) {
      out.keptCount = out.total;
      return out;
    }
    json::array entries = decodeArray(text);
    out.total = qsizetype(entries.size());
    json::array kept;
    SurvivalTest<QString> test(onDisk, qsizetype(entries.size()), unavailable);
    QSet<QString> keptIds, droppedSet;
    QStringList dropped;
    for (json::value &value : entries) {
      if (!value.is_object()) {
        out.droppedNonObjects = true;
        continue;
      }
      const json::object &entry = value.get_object();
      const QString id = idOf(entry);
      if (test.survives(pathOf(entry))) {
        kept.push_back(std::move(value));  // the decoded copy is not needed any more
        keptIds.insert(id);
      } else if (!id.isEmpty() && !droppedSet.contains(id)) {
        droppedSet.insert(id);
        dropped.append(id);
      }
    }
    for (const QString &id : std::as_const(dropped))
      if (!keptIds.contains(id)) out.droppedIds.append(id);
    out.keptIn = test.keptInUnavailableFolders();
    // Encoded here, so that the UI thread neither copies nor encodes a large library.
    out.keptCount = qsizetype(kept.size());
    if (out.keptCount != out.total) {
      ArrayWriter writer;
      for (const json::value &entry : kept) writer.append(entry);
      out.keptText = writer.finish();
    }
  } catch (...) {
    out.error = std::current_exception();
  }
  return out;
}

}  // namespace

json::array LibraryRecords::loadLocalSongsArray(const QString &key) const {
  return decodeArray(requireText(key, QStringLiteral("[]")));
}

// --- Local songs ----------------------------------------------------------------------------

namespace {

// Why a library read failed, when it failed because the stored value is damaged; empty for any
// other failure (which is passed on as it is).
QString damageOf(const std::exception_ptr &error) {
  try {
    std::rethrow_exception(error);
  } catch (const DecodeError &e) {
    return e.message();
  } catch (const std::exception &) {
    return QString();
  }
}

// The rebuilt library text (worker thread): the entries still readable in the damaged value,
// then the downloaded songs whose files are there and that it does not hold.
StoredText rebuiltLibrary(const PreferenceStore::Value &damaged, const QMap<QString, QString> &downloadedMeta) {
  QList<LocalSong> entries = LibrarySalvage::entriesIn(damaged, downloadedMeta);
  entries += LibrarySalvage::downloadedSongsMissingFrom(entries, downloadedMeta,
                                                        [](const QString &path) { return fileExists(path); });
  json::array array;
  array.reserve(size_t(entries.size()));
  for (const LocalSong &entry : std::as_const(entries)) array.push_back(entry.toJson());
  return JsonForm::serializeText(array);
}

// The library value of `key`'s entries, decoded on a worker; DecodeError for a value that is no
// JSON list text.
QCoro::Task<QList<json::object>> decodedLibrary(const PreferenceStore &store, const QString &key) {
  if (!store.contains(key)) co_return QList<json::object>{};
  const std::optional<StoredText> text = store.text(key);
  if (!text) throw DecodeError(QStringLiteral("preference \"%1\" does not hold text").arg(key));
  QFuture<std::pair<QList<json::object>, QString>> decoding = Workers::run([text = *text] {
    std::pair<QList<json::object>, QString> out;
    try {
      json::array entries = decodeArray(text);
      out.first.reserve(qsizetype(entries.size()));
      for (json::value &element : entries)
        if (element.is_object()) out.first.append(std::move(element.get_object()));
    } catch (const DecodeError &error) {
      out.second = error.message();
    }
    return out;
  });
  std::pair<QList<json::object>, QString> decoded = co_await decoding;
  if (!decoded.second.isEmpty()) throw DecodeError(decoded.second);
  co_return std::move(decoded.first);
}

// Sets the damaged library value of `key` aside and replaces it with the entries still readable
// in it and the downloaded songs of `records` whose files are there: their ids are kept, so
// likes and playlist entries keep pointing at their songs. The folder sync adds the rest.
QCoro::Task<> rebuildLocalSongs(LibraryRecords &records, PreferenceStore *store, QString key, QString why) {
  QMap<QString, QString> meta;
  try {
    meta = co_await records.getDownloadedSongMeta();
  } catch (const std::exception &) {
    // Without readable download records, downloaded songs come back through the folder sync.
  }
  for (;;) {
    const std::optional<PreferenceStore::Value> damaged = store->value(key);
    if (!damaged) co_return;
    QFuture<StoredText> rebuilding = Workers::run(rebuiltLibrary, *damaged, meta);
    const StoredText text = co_await rebuilding;
    // Written only over the value it was rebuilt from.
    if (store->value(key) != damaged) continue;
    const bool kept = store->setAside(key, why);
    store->setText(key, text);
    Log::trouble(lcStore(),
                 QStringLiteral("Preference \"%1\" could not be read (%2); %3it was rebuilt from the entries "
                                "still readable in it and the downloaded songs, and the folder sync adds the "
                                "other files of the songs folder")
                     .arg(key, why,
                          kept ? QStringLiteral("its old value was kept in the set_aside table of %1, "
                                                "and ")
                                     .arg(store->filePath())
                               : QString()),
                 QStringLiteral("LibraryRecords::rebuildLocalSongs"));
    co_return;
  }
}

// The library value of `key` decoded, a damaged one rebuilt first.
QCoro::Task<QList<json::object>> readableLibrary(LibraryRecords &records, PreferenceStore *store, QString key) {
  QString damage;
  try {
    co_return co_await decodedLibrary(*store, key);
  } catch (const DecodeError &error) {
    damage = error.message();
  }
  co_await rebuildLocalSongs(records, store, key, damage);
  co_return co_await decodedLibrary(*store, key);
}

}  // namespace

QCoro::Task<QList<json::object>> LibraryRecords::getLocalSongsRaw() {
  const QString key = PreferenceKeys::kLocalSongs.forProfile(profileId());
  co_return co_await readableLibrary(*this, store(), key);
}

QCoro::Task<QList<LocalSong>> LibraryRecords::getLocalSongs(SeenFiles seen) {
  // A damaged library is rebuilt (once) and read again: its songs are never hidden behind an
  // error, and the ids still readable in it keep the likes and playlist entries pointing at them.
  const QString key = PreferenceKeys::kLocalSongs.forProfile(profileId());
  m_cleanRead.reset();
  for (bool rebuilt = false;; rebuilt = true) {
    QString damage;
    try {
      const StoredText text = requireStoredText(key, QStringLiteral("[]"));
      const bool showDetails = co_await m_preferences.getSongDetailsFromTags();
      LocalSongsScan scan;
      if (std::optional<QFuture<LocalSongsScan>> prepared = takePrepared(store(), key, text, showDetails, seen)) {
        co_await *prepared;
        scan = prepared->takeResult();
      } else {
        scan = co_await scanLocalSongs(text, seen, showDetails);
      }
      if (scan.error) {
        damage = damageOf(scan.error);
        if (damage.isEmpty() || rebuilt) std::rethrow_exception(scan.error);
      } else if (scan.droppedNonObjects && !rebuilt) {
        damage = QStringLiteral("an element is not a song object");
      } else {
        if (seen && scan.keepsEverything) m_cleanRead = CleanRead{key, text, seen};
        co_return scan.songs;
      }
    } catch (const DecodeError &error) {  // a value of another kind
      if (rebuilt) throw;
      damage = error.message();
    }
    co_await rebuildLocalSongs(*this, store(), key, damage);
  }
}

void LibraryRecords::prepareLocalSongs(const QString &profileId) {
  const QString key = PreferenceKeys::kLocalSongs.forProfile(profileId);
  const std::optional<StoredText> text = store()->text(key);
  if (!text) return;  // missing or of another kind: the read itself sees to it
  const bool showDetails = store()->getBool(PreferenceKeys::kSongDetailsFromTags).value_or(false);
  QPromise<LocalSongsScan> promise;
  promise.start();
  PreparedRead read{store(), key, *text, showDetails, promise.future()};
  Guarded::run(answerPrepared(std::move(promise), *text, showDetails), QStringLiteral("LibraryRecords::prepareLocalSongs"));
  takePrepared(nullptr, {}, {}, false, {});  // an earlier one is let go
  preparedRead() = std::move(read);
}

QCoro::Task<> LibraryRecords::addLocalSong(LocalSong song) {
  return addLocalSongs({std::move(song)});
}

QCoro::Task<> LibraryRecords::addLocalSongs(QList<LocalSong> songs) {
  // Named, not a temporary of the co_await (the compiler mishandles a lambda's temporaries there).
  std::function<LocalSongsMerge(const StoredText &)> change = [songs](const StoredText &stored) {
    return mergeLocalSongs(stored, songs);
  };
  co_await changeLocalSongs(std::move(change));
}

QCoro::Task<> LibraryRecords::changeLocalSongs(std::function<LocalSongsMerge(const StoredText &)> change) {
  const QString key = PreferenceKeys::kLocalSongs.forProfile(profileId());
  const QString empty = QStringLiteral("[]");
  for (;;) {
    StoredText text;
    QString otherKind;
    try {
      text = requireStoredText(key, empty);
    } catch (const DecodeError &error) {
      otherKind = error.message();
    }
    if (!otherKind.isEmpty()) {  // a value of another kind: rebuilt first
      co_await rebuildLocalSongs(*this, store(), key, otherKind);
      continue;
    }
    // Decoding, changing and encoding a large library takes long: done off the UI thread.
    QFuture<LocalSongsMerge> changing = Workers::run(change, text);
    LocalSongsMerge changed = co_await changing;
    // Written only over the value it was made from; one changed meanwhile is changed anew.
    if (requireStoredText(key, empty) != text) continue;
    if (changed.error) {
      // A damaged library is rebuilt first, and the change is made to what it still holds.
      const QString damage = damageOf(changed.error);
      if (damage.isEmpty()) std::rethrow_exception(changed.error);
      co_await rebuildLocalSongs(*this, store(), key, damage);
      continue;
    }
    if (changed.droppedNonObjects) preserveUndecodable(key, QStringLiteral("an element is not a song object"));
    store()->setText(key, changed.text);
    co_return;
  }
}

namespace {

// The stored list with each entry whose path's comparison form is in `values` given that value
// under the member `name`; `changed` tells whether any entry was given a new value.
LocalSongsMerge mergeMember(const StoredText &stored, std::string_view name, const QHash<QString, json::value> &values,
                            bool *changed) {
  LocalSongsMerge out;
  try {
    const json::array entries = decodeArray(stored);
    ArrayWriter result;
    for (const json::value &element : entries) {
      if (!element.is_object()) {
        out.droppedNonObjects = true;
        continue;
      }
      const auto it = values.constFind(normPath(pathOf(element.get_object())));
      if (it == values.cend()) {
        result.append(element);
        continue;
      }
      json::object entry = element.get_object();
      if (const json::value *old = JsonForm::member(entry, name); !old || *old != *it) *changed = true;
      entry[name] = *it;
      result.append(entry);
    }
    out.text = result.finish();
  } catch (...) {
    out.error = std::current_exception();
  }
  return out;
}

// The stored list without the entries of id `id` (and without elements that are no entries).
LocalSongsMerge withoutSong(const StoredText &stored, const QString &id) {
  LocalSongsMerge out;
  try {
    const json::array entries = decodeArray(stored);
    ArrayWriter result;
    for (const json::value &element : entries) {
      if (!element.is_object())
        out.droppedNonObjects = true;
      else if (idOf(element.get_object()) != id)
        result.append(element);
    }
    out.text = result.finish();
  } catch (...) {
    out.error = std::current_exception();
  }
  return out;
}

}  // namespace

QCoro::Task<> LibraryRecords::setLocalSongMember(std::string_view name, QHash<QString, json::value> byPath) {
  if (byPath.isEmpty()) co_return;
  QHash<QString, json::value> values;
  values.reserve(byPath.size());
  for (auto it = byPath.cbegin(); it != byPath.cend(); ++it) values.insert(normPath(it.key()), it.value());
  const QString key = PreferenceKeys::kLocalSongs.forProfile(profileId());
  for (;;) {
    const StoredText text = requireStoredText(key, QStringLiteral("[]"));
    auto changed = std::make_shared<bool>(false);
    QFuture<LocalSongsMerge> merging =
        Workers::run([text, name, values, changed] { return mergeMember(text, name, values, changed.get()); });
    LocalSongsMerge merged = co_await merging;
    // Written only over the value it was merged from; one changed meanwhile is merged anew.
    if (requireStoredText(key, QStringLiteral("[]")) != text) continue;
    // A damaged library is left to the readers that rebuild it; the values are made again by
    // the next sync.
    if (merged.error || merged.droppedNonObjects || !*changed) co_return;
    store()->setText(key, merged.text);
    co_return;
  }
}

QCoro::Task<> LibraryRecords::setLocalSongDetails(QList<SongFileDetails> details) {
  QHash<QString, json::value> byPath;
  byPath.reserve(details.size());
  for (const SongFileDetails &file : details) byPath.insert(file.path, file.details.toJson());
  co_await setLocalSongMember("tags", std::move(byPath));
}

QCoro::Task<> LibraryRecords::setLocalSongPrints(QList<SongFilePrint> prints) {
  QHash<QString, json::value> byPath;
  byPath.reserve(prints.size());
  for (const SongFilePrint &file : prints) byPath.insert(file.path, file.print.toJson());
  co_await setLocalSongMember("print", std::move(byPath));
}

QCoro::Task<> LibraryRecords::removeLocalSong(QString id) {
  std::function<LocalSongsMerge(const StoredText &)> change = [id](const StoredText &stored) {
    return withoutSong(stored, id);
  };
  co_await changeLocalSongs(std::move(change));
}

// --- Streamed songs -----------------------------------------------------------------------

struct LibraryRecords::LoadedStreamedMeta {
  QList<std::pair<QString, Song>> members;  // stored order
  QHash<QString, qsizetype> index;          // member name -> position in members
  QString undecodable;
};

LibraryRecords::LoadedStreamedMeta LibraryRecords::loadStreamedMeta(const QString &key) const {
  LoadedStreamedMeta out;
  json::object object;
  try {
    object = decodeObject(requireText(key, QStringLiteral("{}")));
  } catch (const std::exception &error) {
    out.undecodable = QString::fromUtf8(error.what());
    return out;
  }
  for (const auto &member : object) {
    const QString name = JsonForm::toQString(std::string_view(member.key()));
    try {
      if (!member.value().is_object()) throw DecodeError(QStringLiteral("not an object"));
      Song song = Song::fromMeta(member.value().get_object());
      out.index.insert(name, out.members.size());
      out.members.append({name, std::move(song)});
    } catch (const std::exception &error) {
      out.undecodable = QStringLiteral("member \"%1\": %2").arg(name, QString::fromUtf8(error.what()));
    }
  }
  return out;
}

void LibraryRecords::saveStreamedMetaMembers(const QString &key, const LoadedStreamedMeta &meta) {
  if (!meta.undecodable.isEmpty()) preserveUndecodable(key, meta.undecodable);
  json::object object;
  for (const auto &[name, song] : meta.members) {
    const QByteArray utf8 = name.toUtf8();
    object[json::string_view(utf8.constData(), size_t(utf8.size()))] = song.toMeta();
  }
  store()->setString(key, JsonForm::serialize(object));
}

QCoro::Task<QHash<QString, Song>> LibraryRecords::getStreamedMeta() {
  QHash<QString, Song> map;
  for (auto &[name, song] : loadStreamedMeta(PreferenceKeys::kStreamedMeta.forProfile(profileId())).members)
    map.insert(name, song);
  co_return map;
}

QCoro::Task<> LibraryRecords::saveStreamedMeta(Song song) {
  const QString key = PreferenceKeys::kStreamedMeta.forProfile(profileId());
  LoadedStreamedMeta meta = loadStreamedMeta(key);
  if (auto it = meta.index.constFind(song.id()); it != meta.index.constEnd())
    meta.members[*it].second = song;
  else
    meta.members.append({song.id(), song});
  saveStreamedMetaMembers(key, meta);
  co_return;
}

QCoro::Task<> LibraryRecords::removeStreamedMeta(QString songId) {
  const QString key = PreferenceKeys::kStreamedMeta.forProfile(profileId());
  LoadedStreamedMeta meta = loadStreamedMeta(key);
  const auto it = meta.index.constFind(songId);
  if (it == meta.index.constEnd()) co_return;
  meta.members.removeAt(*it);
  saveStreamedMetaMembers(key, meta);
}

// --- Collections as songs -----------------------------------------------------------------

QCoro::Task<QList<LocalSong>> LibraryRecords::readableLocalSongs() {
  try {
    QList<LocalSong> songs = co_await getLocalSongs();
    co_return songs;
  } catch (const std::exception &) {
    // An unreadable library hides only the local songs: streamed songs still resolve.
    co_return QList<LocalSong>{};
  }
}

QList<Song> LibraryRecords::playlistSongsIn(const QStringList &ids, const QList<LocalSong> &locals,
                                            const QHash<QString, Song> &streamed) {
  QHash<QString, qsizetype> byId;  // the later song wins
  byId.reserve(locals.size());
  for (qsizetype i = 0; i < locals.size(); ++i) byId.insert(locals[i].id(), i);

  QList<Song> result;
  QSet<QString> resultIds;
  for (const QString &id : ids) {
    if (auto it = streamed.constFind(id); it != streamed.constEnd()) {
      result.append(*it);
      resultIds.insert(it->id());
      continue;
    }
    qsizetype found = byId.value(id, -1);
    if (found < 0) found = byId.value(kServerPrefix + id, -1);
    if (found < 0) found = byId.value(kLocalPrefix + id, -1);
    if (found < 0 && id.startsWith(kServerPrefix)) found = byId.value(id.mid(kServerPrefix.size()), -1);
    if (found < 0 || resultIds.contains(locals[found].id())) continue;
    result.append(Song::fromLocal(locals[found]));
    resultIds.insert(locals[found].id());
  }
  return result;
}

QList<Song> LibraryRecords::favoriteSongsIn(const QStringList &liked, const QList<LocalSong> &locals,
                                            const QHash<QString, Song> &streamed) {
  if (liked.isEmpty()) return {};
  QHash<QString, qsizetype> firstById;  // the first song in library order
  firstById.reserve(locals.size());
  for (qsizetype i = 0; i < locals.size(); ++i)
    if (!firstById.contains(locals[i].id())) firstById.insert(locals[i].id(), i);

  QList<Song> result;
  QSet<QString> resultIds;
  for (const QString &id : liked) {
    if (auto it = streamed.constFind(id); it != streamed.constEnd()) {
      result.append(*it);
      resultIds.insert(it->id());
      continue;
    }
    // resolveLocalById: the first library entry answering to any of the forms.
    qsizetype found = -1;
    for (const QString &form : SongIdForms::likedForms(id)) {
      const qsizetype at = firstById.value(form, -1);
      if (at >= 0 && (found < 0 || at < found)) found = at;
    }
    if (found < 0 || resultIds.contains(locals[found].id())) continue;
    result.append(Song::fromLocal(locals[found]));
    resultIds.insert(locals[found].id());
  }
  return result;
}

QCoro::Task<QList<Song>> LibraryRecords::resolvePlaylistToSongs(QString playlistId) {
  const std::optional<Playlist> playlist = co_await m_collections.getPlaylist(playlistId);
  if (!playlist) co_return QList<Song>{};
  const QList<LocalSong> locals = co_await readableLocalSongs();
  const QHash<QString, Song> streamed = co_await getStreamedMeta();
  co_return playlistSongsIn(playlist->songIds(), locals, streamed);
}

QCoro::Task<QList<Song>> LibraryRecords::getFavoriteSongs() {
  const OrderedIdSet liked = co_await m_collections.getFavoriteIdsSet();
  if (liked.isEmpty()) co_return QList<Song>{};
  const QList<LocalSong> locals = co_await readableLocalSongs();
  const QHash<QString, Song> streamed = co_await getStreamedMeta();
  co_return favoriteSongsIn(liked.values(), locals, streamed);
}

void LibraryRecords::pruneStreamedMeta() {
  PreferenceStore *s = store();
  for (const QString &key : s->keys()) {
    if (!PreferenceKeys::kStreamedMeta.begins(key)) continue;
    const QString profile = PreferenceKeys::kStreamedMeta.profileOf(key);
    const auto text = s->getString(key);
    const std::optional<json::object> meta = text ? tryDecodeObject(*text) : std::nullopt;
    if (!meta) continue;
    QSet<QString> keep;
    const LoadedList favorites = loadList(PreferenceKeys::kFavorites.forProfile(profile));
    for (const QString &id : favorites.list) keep.insert(id);
    QString unreadable = favorites.undecodable;
    try {
      const QString playlistsKey = PreferenceKeys::kPlaylists.forProfile(profile);
      for (const json::value &element : decodeArray(requireText(playlistsKey, QStringLiteral("[]")))) {
        if (!element.is_object()) continue;
        const json::value *songIds = element.get_object().if_contains("songIds");
        if (songIds && songIds->is_array())
          for (const QString &id : JsonForm::textElements(songIds->get_array())) keep.insert(id);
      }
    } catch (const std::exception &error) {
      unreadable = QString::fromUtf8(error.what());
    }
    json::object kept;
    for (const auto &member : *meta)
      if (keep.contains(JsonForm::toQString(std::string_view(member.key())))) kept.insert(member);
    if (kept.size() == meta->size()) continue;
    // The collections that would name the removed entries could not be read: keep a copy.
    if (!unreadable.isEmpty())
      preserveUndecodable(key, QStringLiteral("pruned while the collections of profile \"%1\" were unreadable (%2)")
                                   .arg(profile, unreadable));
    s->setString(key, JsonForm::serialize(kept));
  }
}

// --- Downloaded songs -----------------------------------------------------------------------

QCoro::Task<QStringList> LibraryRecords::getDownloadedSongIds() {
  co_return loadList(PreferenceKeys::kDownloadedSongs.forProfile(profileId())).list;
}

QCoro::Task<> LibraryRecords::addDownloadedSong(QString serverSongId) {
  const QString key = PreferenceKeys::kDownloadedSongs.forProfile(profileId());
  LoadedList loaded = loadList(key);
  if (loaded.list.contains(serverSongId)) co_return;
  saveList(key, loaded.list + QStringList{serverSongId}, loaded);
}

QCoro::Task<QMap<QString, QString>> LibraryRecords::getDownloadedSongMeta() {
  const QString key = PreferenceKeys::kDownloadedMeta.forProfile(profileId());
  const json::object object = decodeObject(requireText(key, QStringLiteral("{}")));
  QMap<QString, QString> map;
  for (const auto &member : object) map.insert(JsonForm::toQString(std::string_view(member.key())), JsonForm::textForm(member.value()));
  co_return map;
}

QCoro::Task<> LibraryRecords::saveDownloadedSongMeta(QString serverSongId, QString title, QString artist,
                                                      QString album, QString localPath) {
  const QString key = PreferenceKeys::kDownloadedMeta.forProfile(profileId());
  json::object object = decodeObject(requireText(key, QStringLiteral("{}")));
  for (auto &member : object)
    if (!member.value().is_string()) member.value() = JsonForm::toJsonString(JsonForm::textForm(member.value()));
  json::object inner;
  inner["title"] = JsonForm::toJsonString(title);
  inner["artist"] = JsonForm::toJsonString(artist);
  inner["album"] = JsonForm::toJsonString(album);
  inner["localPath"] = JsonForm::toJsonString(localPath);
  const QByteArray id = serverSongId.toUtf8();
  object[json::string_view(id.constData(), size_t(id.size()))] = JsonForm::toJsonString(JsonForm::serialize(inner));
  store()->setString(key, JsonForm::serialize(object));
  co_return;
}

namespace {

// Logs, once per program run for each folder, that library entries are kept because their
// folder could not be looked at.
void reportKeptForUnavailable(const QStringList &folders) {
  static QSet<QString> reported;
  for (const QString &folder : folders) {
    if (reported.contains(folder)) continue;
    reported.insert(folder);
    Log::trouble(lcSync(),
                 QStringLiteral("Songs folder %1 is missing, could not be listed in full or holds no song; "
                                "the library entries inside it are kept until it is back")
                     .arg(folder),
                 QStringLiteral("LibraryRecords::cleanupLibrary"));
  }
}

}  // namespace

QCoro::Task<int> LibraryRecords::cleanupLibrary(SeenFiles seen, QStringList unavailableFolders) {
  co_return (co_await cleanLibrary(std::move(seen), std::move(unavailableFolders))).dropped;
}

QCoro::Task<LibraryCleanup> LibraryRecords::cleanLibrary(SeenFiles seen,
                                                                            QStringList unavailableFolders) {
  constexpr int kAttempts = 4;
  QStringList unavailable;  // comparison forms, each ending in "/"
  QStringList named;        // the same folders as given
  for (const QString &folder : std::as_const(unavailableFolders)) {
    QString form = normPath(folder);
    while (form.endsWith(u'/')) form.chop(1);
    if (form.isEmpty() || unavailable.contains(form + u'/')) continue;
    unavailable.append(form + u'/');
    named.append(folder);
  }
  int count = 0;
  QSet<int> keptIn;
  const std::optional<CleanRead> cleanRead = std::exchange(m_cleanRead, std::nullopt);
  const QStringList snapshot = store()->keys();
  for (const QString &key : snapshot) {
    if (!PreferenceKeys::kLocalSongs.begins(key)) continue;
    try {
      for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const StoredText text = requireStoredText(key, QStringLiteral("[]"));
        // Read in full with these files a moment ago, and unchanged since: every entry stays
        // (and none stayed only because its folder is unavailable, as each file is there).
        if (cleanRead && seen && cleanRead->key == key && cleanRead->seen.lock() == seen &&
            text.isSharedWith(cleanRead->text))
          break;
        QFuture<CleanupScan> scanning = Workers::run(scanForCleanup, text, seen, unavailable);
        CleanupScan scan = co_await scanning;
        if (scan.error) std::rethrow_exception(scan.error);
        // Written only over the value that was scanned: a list that changed while its files
        // were tested (an import or a download landed) is tested anew, and one that keeps
        // changing is left for the next clean-up. Nothing suspends between this test and the
        // write below.
        if (requireStoredText(key, QStringLiteral("[]")) != text) continue;
        keptIn.unite(scan.keptIn);
        if (scan.keptCount == scan.total) break;
        if (scan.droppedNonObjects) preserveUndecodable(key, QStringLiteral("an element is not a song object"));
        store()->setText(key, scan.keptText);
        count += int(scan.total - scan.keptCount);
        m_collections.removeFromAllProfiles(scan.droppedIds);
        pruneStreamedMeta();
        break;
      }
    } catch (...) {
      // This profile's library is left as it was; the others are still cleaned.
    }
  }
  QStringList keptFolders;
  for (int i = 0; i < named.size(); ++i)
    if (keptIn.contains(i)) keptFolders.append(named[i]);
  reportKeptForUnavailable(keptFolders);
  co_return LibraryCleanup{count, keptFolders};
}

void LibraryRecords::rewriteStoredPaths(const std::function<std::optional<QString>(const QString &)> &rewrite) {
  PreferenceStore *s = store();
  const QStringList snapshot = s->keys();
  for (const QString &key : snapshot) {
    if (PreferenceKeys::kLocalSongs.begins(key)) {
      json::array entries;
      try {
        entries = loadLocalSongsArray(key);
      } catch (const std::exception &error) {
        // Only this profile is skipped; its value stays, with a copy set aside.
        const QString why = QStringLiteral("its paths could not be rewritten after songs moved: %1")
                                .arg(QString::fromUtf8(error.what()));
        if (s->setAside(key, why))
          Log::trouble(lcStore(), QStringLiteral("Preference \"%1\": %2; a copy was kept in the set_aside table of %3")
                                      .arg(key, why, s->filePath()),
                                  QStringLiteral("LibraryRecords::rewriteStoredPaths"));
        continue;
      }
      bool changed = false;
      for (json::value &element : entries) {
        if (!element.is_object()) continue;
        json::value *path = element.get_object().if_contains("path");
        if (!path || !path->is_string()) continue;
        const std::optional<QString> moved = rewrite(JsonForm::toQString(path->get_string()));
        if (!moved) continue;
        *path = JsonForm::toJsonString(*moved);
        changed = true;
      }
      if (changed) s->setString(key, JsonForm::serialize(entries));
    } else if (PreferenceKeys::kDownloadedMeta.begins(key)) {
      const auto text = s->getString(key);
      std::optional<json::object> outer = text ? tryDecodeObject(*text) : std::nullopt;
      if (!outer) continue;  // left as it is
      bool changed = false;
      for (auto &member : *outer) {
        if (!member.value().is_string()) continue;
        try {
          json::object inner = decodeObject(JsonForm::toQString(member.value().get_string()));
          const QString localPath = JsonForm::textOrAbsent(inner, "localPath").value_or(QString());
          const std::optional<QString> moved = rewrite(localPath);
          if (!moved) continue;
          inner["localPath"] = JsonForm::toJsonString(*moved);
          member.value() = JsonForm::toJsonString(JsonForm::serialize(inner));
          changed = true;
        } catch (const std::exception &) {
          // a member that does not decode stays unchanged
        }
      }
      if (changed) s->setString(key, JsonForm::serialize(*outer));
    }
  }
}

QCoro::Task<> LibraryRecords::migrateStoredPaths(QString oldFolder, QString newFolder) {
  const QString from = SongPaths::folderForm(oldFolder);
  const QString to = SongPaths::folderForm(newFolder);
  if (from == to || from.isEmpty()) co_return;
  rewriteStoredPaths([&](const QString &path) -> std::optional<QString> {
    if (!liesIn(path, from)) return std::nullopt;
    return replacePrefix(path, from, to);
  });
}

QCoro::Task<> LibraryRecords::rewriteMovedPaths(QList<SongFileMove> moves) {
  QHash<QString, QString> newPlace;
  newPlace.reserve(moves.size());
  for (const SongFileMove &move : moves)
    if (move.from != move.to) newPlace.insert(normPath(move.from), move.to);
  if (newPlace.isEmpty()) co_return;
  rewriteStoredPaths([&](const QString &path) -> std::optional<QString> {
    const auto it = newPlace.constFind(normPath(path));
    if (it == newPlace.constEnd()) return std::nullopt;
    return *it;
  });
}

QCoro::Task<QList<SongFileMove>> LibraryRecords::getPendingMoves() {
  QList<SongFileMove> moves;
  const auto text = store()->getString(PreferenceKeys::kPendingMoves);
  const std::optional<json::array> array = text ? tryDecodeArray(*text) : std::nullopt;
  if (!array) co_return moves;
  for (const json::value &element : *array) {
    if (!element.is_object()) continue;
    const json::object &move = element.get_object();
    const auto from = JsonForm::textOrAbsent(move, "from");
    const auto to = JsonForm::textOrAbsent(move, "to");
    if (from && to) moves.append({*from, *to});
  }
  co_return moves;
}

QCoro::Task<> LibraryRecords::setPendingMoves(QList<SongFileMove> moves) {
  if (moves.isEmpty()) {
    store()->remove(PreferenceKeys::kPendingMoves);
    co_return;
  }
  json::array array;
  array.reserve(size_t(moves.size()));
  for (const SongFileMove &move : moves) {
    json::object entry;
    entry["from"] = JsonForm::toJsonString(move.from);
    entry["to"] = JsonForm::toJsonString(move.to);
    array.emplace_back(std::move(entry));
  }
  store()->setString(PreferenceKeys::kPendingMoves, JsonForm::serialize(array));
  co_return;
}
