#include "services/song_order.h"

#include "foundation/workers.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QFuture>
#include <QHash>
#include <QLocale>
#include <QThread>

#include <algorithm>
#include <limits>
#include <numeric>

namespace SongOrder {

namespace {

const QString kAdded = QStringLiteral("added");
const QString kTitle = QStringLiteral("title");
const QString kArtist = QStringLiteral("artist");
const QString kAlbum = QStringLiteral("album");

constexpr int kLast = std::numeric_limits<int>::max();  // a missing text or number
// Below this many items one thread does the work: handing a part to another costs more.
constexpr qsizetype kSplitFrom = 8192;

QCollator collatorFor(bool english) {
  QCollator collator(QLocale(english ? QLocale::English : QLocale::Turkish));
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  collator.setNumericMode(true);  // "Track 2" before "Track 10"
  return collator;
}

// How many parts a long piece of work is cut into, one per thread (this one and the pool's).
qsizetype partCount(qsizetype items) {
  if (items < kSplitFrom) return 1;
  return std::clamp<qsizetype>(QThread::idealThreadCount(), 1, 4);
}

// `work(part, parts)` for every part, the first on this thread and the others on the pool
// (one the pool has not started yet is run here while waiting, so a full pool only slows it).
template <typename Work>
void inParts(qsizetype parts, const Work &work) {
  QList<QFuture<void>> others;
  for (qsizetype part = 1; part < parts; ++part) others.append(Workers::run([&work, part, parts] { work(part, parts); }));
  const auto waitForOthers = [&] {
    for (QFuture<void> &other : others) other.waitForFinished();
  };
  try {
    work(0, parts);
  } catch (...) {
    waitForOthers();  // they use this frame's data
    throw;
  }
  waitForOthers();
}

// Part `part` of `parts` of the range [0, size): its first and end positions.
std::pair<qsizetype, qsizetype> partOf(qsizetype size, qsizetype part, qsizetype parts) {
  return {size * part / parts, size * (part + 1) / parts};
}

// std::sort of [first, last) by `less` (a strict total order), its parts sorted side by side
// and then merged.
template <typename It, typename Less>
void sortInParts(It first, It last, const Less &less) {
  const qsizetype size = last - first;
  const qsizetype parts = partCount(size);
  inParts(parts, [&](qsizetype part, qsizetype count) {
    const auto [begin, end] = partOf(size, part, count);
    std::sort(first + begin, first + end, less);
  });
  // Neighbouring parts merged pairwise until one is left.
  for (qsizetype width = 1; width < parts; width *= 2) {
    for (qsizetype part = 0; part + width < parts; part += 2 * width) {
      const qsizetype begin = partOf(size, part, parts).first;
      const qsizetype middle = partOf(size, part + width, parts).first;
      const qsizetype end = partOf(size, std::min(part + 2 * width, parts) - 1, parts).second;
      std::inplace_merge(first + begin, first + middle, first + end, less);
    }
  }
}

// The collation keys of `texts` (none empty), made side by side on threads with a collator each.
std::vector<QCollatorSortKey> keysOf(const QStringList &texts, bool english) {
  const qsizetype parts = partCount(texts.size());
  std::vector<std::vector<QCollatorSortKey>> made(static_cast<size_t>(parts));
  inParts(parts, [&](qsizetype part, qsizetype count) {
    const QCollator collator = collatorFor(english);  // a collator is used by one thread only
    const auto [begin, end] = partOf(texts.size(), part, count);
    std::vector<QCollatorSortKey> &keys = made[size_t(part)];
    keys.reserve(size_t(end - begin));
    for (qsizetype i = begin; i < end; ++i) keys.push_back(collator.sortKey(texts[i]));
  });
  std::vector<QCollatorSortKey> keys = std::move(made[0]);
  keys.reserve(size_t(texts.size()));
  for (size_t part = 1; part < made.size(); ++part)
    std::move(made[part].begin(), made[part].end(), std::back_inserter(keys));
  return keys;
}

// Positions 0..keys.size()-1 in the order of their keys, equal keys in position order.
std::vector<int> orderOfKeys(const std::vector<QCollatorSortKey> &keys) {
  std::vector<int> positions(keys.size());
  std::iota(positions.begin(), positions.end(), 0);
  sortInParts(positions.begin(), positions.end(), [&](int a, int b) {
    const int c = keys[size_t(a)].compare(keys[size_t(b)]);
    return c != 0 ? c < 0 : a < b;
  });
  return positions;
}

// The rank of each of `distinct` (none empty) among them: equal for texts the language counts
// as the same.
std::vector<int> ranksOfDistinct(const QStringList &distinct, bool english) {
  const std::vector<QCollatorSortKey> keys = keysOf(distinct, english);
  const std::vector<int> order = orderOfKeys(keys);
  std::vector<int> rankOfText(order.size());
  int rank = 0;
  for (size_t i = 0; i < order.size(); ++i) {
    if (i > 0 && keys[size_t(order[i - 1])].compare(keys[size_t(order[i])]) != 0) ++rank;
    rankOfText[size_t(order[i])] = rank;
  }
  return rankOfText;
}

// The rank of each song's text among the distinct texts: equal for texts the language counts
// as the same (case and accents aside from the letters decide nothing), kLast for an empty one.
// Each distinct text gets its key once, so a name many songs share costs one key.
std::vector<int> ranksOf(const QList<LocalSong> &songs, QString (*textOf)(const LocalSong &, bool), bool english) {
  QHash<QString, int> index;
  QStringList distinct;
  std::vector<int> textOfSong(size_t(songs.size()), -1);
  for (qsizetype i = 0; i < songs.size(); ++i) {
    QString text = textOf(songs[i], english);
    if (text.isEmpty()) continue;
    auto it = index.constFind(text);
    if (it == index.cend()) {
      it = index.insert(text, int(distinct.size()));
      distinct.append(std::move(text));
    }
    textOfSong[size_t(i)] = *it;
  }
  const std::vector<int> rankOfText = ranksOfDistinct(distinct, english);
  std::vector<int> ranks(size_t(songs.size()), kLast);
  for (size_t i = 0; i < ranks.size(); ++i)
    if (textOfSong[i] >= 0) ranks[i] = rankOfText[size_t(textOfSong[i])];
  return ranks;
}

QString artistText(const LocalSong &song, bool english) { return artistSortText(song.artist(), english); }
QString albumText(const LocalSong &song, bool) { return song.album(); }

int numberOrLast(int value) { return value > 0 ? value : kLast; }

// Every run of neighbours in `positions` that `same` holds for, in place by `inRun(first, last)`.
template <typename Same, typename InRun>
void forEachRun(std::vector<int> &positions, const Same &same, const InRun &inRun) {
  auto first = positions.begin();
  while (first != positions.end()) {
    auto last = first + 1;
    while (last != positions.end() && same(*first, *last)) ++last;
    if (last - first > 1) inRun(first, last);
    first = last;
  }
}

// Title, then artist: each song's title gets its own key (titles seldom repeat); runs of
// equal titles go by artist.
std::vector<int> byTitle(const QList<LocalSong> &songs, bool english) {
  std::vector<int> positions;  // songs with a title, in title order, then those without
  QStringList titles;
  positions.reserve(size_t(songs.size()));
  titles.reserve(songs.size());
  for (qsizetype i = 0; i < songs.size(); ++i) {
    if (songs[i].title().isEmpty()) continue;
    positions.push_back(int(i));
    titles.append(songs[i].title());
  }
  const std::vector<QCollatorSortKey> keys = keysOf(titles, english);
  const std::vector<int> order = orderOfKeys(keys);
  std::vector<int> keyOfSong(size_t(songs.size()), -1);
  for (size_t i = 0; i < positions.size(); ++i) keyOfSong[size_t(positions[i])] = int(i);
  std::vector<int> sorted;
  sorted.reserve(size_t(songs.size()));
  for (const int key : order) sorted.push_back(positions[size_t(key)]);
  for (qsizetype i = 0; i < songs.size(); ++i)
    if (keyOfSong[size_t(i)] < 0) sorted.push_back(int(i));

  const std::vector<int> artists = ranksOf(songs, artistText, english);
  const auto sameTitle = [&](int a, int b) {
    const int keyA = keyOfSong[size_t(a)], keyB = keyOfSong[size_t(b)];
    if (keyA < 0 || keyB < 0) return keyA == keyB;
    return keys[size_t(keyA)].compare(keys[size_t(keyB)]) == 0;
  };
  forEachRun(sorted, sameTitle, [&](auto first, auto last) {
    std::sort(first, last, [&](int a, int b) {
      const int artistA = artists[size_t(a)], artistB = artists[size_t(b)];
      return artistA != artistB ? artistA < artistB : a < b;
    });
  });
  return sorted;
}

// What a song goes by in the album and artist orders, as ranks and numbers (kLast when missing).
struct AlbumRow {
  int artist = 0;
  int album = kLast;
  int disc = kLast;
  int track = kLast;
  friend bool operator==(const AlbumRow &, const AlbumRow &) = default;
  friend auto operator<=>(const AlbumRow &, const AlbumRow &) = default;
};

// Album (after the artist when `withArtist`), disc, track number, then title: the names and
// numbers as ranks; titles get keys only where all those are equal.
std::vector<int> byAlbum(const QList<LocalSong> &songs, bool english, bool withArtist) {
  std::vector<AlbumRow> rows(size_t(songs.size()));
  const std::vector<int> albums = ranksOf(songs, albumText, english);
  const std::vector<int> artists = withArtist ? ranksOf(songs, artistText, english) : std::vector<int>();
  for (qsizetype i = 0; i < songs.size(); ++i) {
    AlbumRow &row = rows[size_t(i)];
    if (withArtist) row.artist = artists[size_t(i)];
    row.album = albums[size_t(i)];
    if (const SongDetails *details = songs[i].shownDetails()) {
      row.disc = numberOrLast(details->disc);
      row.track = numberOrLast(details->track);
    }
  }
  std::vector<int> sorted(rows.size());
  std::iota(sorted.begin(), sorted.end(), 0);
  sortInParts(sorted.begin(), sorted.end(), [&](int a, int b) {
    const auto c = rows[size_t(a)] <=> rows[size_t(b)];
    return c != 0 ? c < 0 : a < b;
  });
  // Runs of equal rows go by title: the titles of all such songs get their keys together.
  const auto sameRow = [&](int a, int b) { return rows[size_t(a)] == rows[size_t(b)]; };
  std::vector<int> keyOfSong(size_t(songs.size()), -1);
  QStringList titles;
  forEachRun(sorted, sameRow, [&](auto first, auto last) {
    for (auto it = first; it != last; ++it) {
      if (songs[*it].title().isEmpty()) continue;
      keyOfSong[size_t(*it)] = int(titles.size());
      titles.append(songs[*it].title());
    }
  });
  const std::vector<QCollatorSortKey> keys = keysOf(titles, english);
  forEachRun(sorted, sameRow, [&](auto first, auto last) {
    // A run is in stored order: a stable sort keeps equal titles so; no title goes last.
    std::stable_sort(first, last, [&](int a, int b) {
      const int keyA = keyOfSong[size_t(a)], keyB = keyOfSong[size_t(b)];
      if (keyA < 0 || keyB < 0) return keyB < 0 && keyA >= 0;
      return keys[size_t(keyA)].compare(keys[size_t(keyB)]) < 0;
    });
  });
  return sorted;
}

}  // namespace

bool isKnown(const QString &order) { return order == kAdded || order == kTitle || order == kArtist || order == kAlbum; }

QString artistSortText(const QString &artist, bool english) {
  if (english && artist.size() > 4 && artist.startsWith(QLatin1String("the "), Qt::CaseInsensitive))
    return artist.mid(4).trimmed();
  return artist;
}

QList<int> nameRanks(const QStringList &distinct, bool english) {
  const std::vector<int> ranks = ranksOfDistinct(distinct, english);
  return QList<int>(ranks.begin(), ranks.end());
}

QList<int> positions(const QList<LocalSong> &songs, const QString &order, bool english) {
  std::vector<int> sorted;
  if (order == kTitle)
    sorted = byTitle(songs, english);
  else if (order == kArtist || order == kAlbum)
    sorted = byAlbum(songs, english, order == kArtist);
  else
    return {};
  return QList<int>(sorted.begin(), sorted.end());
}

QList<LocalSong> sorted(const QList<LocalSong> &songs, const QString &order, bool english) {
  const QList<int> shown = positions(songs, order, english);
  if (shown.isEmpty()) return songs;
  QList<LocalSong> result;
  result.reserve(songs.size());
  for (const int i : shown) result.append(songs[i]);  // const: the caller's list stays shared
  return result;
}

}  // namespace SongOrder
