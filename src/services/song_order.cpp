#include "services/song_order.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QHash>
#include <QLocale>

#include <algorithm>
#include <limits>
#include <numeric>
#include <optional>

namespace SongOrder {

namespace {

const QString kAdded = QStringLiteral("added");
const QString kTitle = QStringLiteral("title");
const QString kArtist = QStringLiteral("artist");
const QString kAlbum = QStringLiteral("album");

// Comparison keys of texts, made once per distinct text (albums and artists repeat).
class Keys {
 public:
  explicit Keys(bool english) : m_collator(QLocale(english ? QLocale::English : QLocale::Turkish)) {
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
    m_collator.setNumericMode(true);  // "Track 2" before "Track 10"
  }

  // Index of the text's key in keys(); the empty text sorts after every other.
  int of(const QString &text) {
    if (text.isEmpty()) return kEmpty;
    const auto it = m_index.constFind(text);
    if (it != m_index.cend()) return *it;
    const int index = int(m_keys.size());
    m_keys.push_back(m_collator.sortKey(text));
    m_index.insert(text, index);
    return index;
  }

  // <0, 0, >0 as a sorts before, with or after b.
  int compare(int a, int b) const {
    if (a == b) return 0;
    if (a == kEmpty) return 1;
    if (b == kEmpty) return -1;
    return m_keys[size_t(a)].compare(m_keys[size_t(b)]);
  }

 private:
  static constexpr int kEmpty = -1;
  QCollator m_collator;
  std::vector<QCollatorSortKey> m_keys;
  QHash<QString, int> m_index;
};

// What a song is sorted by: key indexes of its texts, and its numbers (missing ones last).
struct Row {
  int title = -1;
  int artist = -1;
  int album = -1;
  int disc = std::numeric_limits<int>::max();
  int track = std::numeric_limits<int>::max();
};

int numberOrLast(int value) { return value > 0 ? value : std::numeric_limits<int>::max(); }

int compareNumbers(int a, int b) { return a < b ? -1 : (a > b ? 1 : 0); }

}  // namespace

bool isKnown(const QString &order) { return order == kAdded || order == kTitle || order == kArtist || order == kAlbum; }

QString artistSortText(const QString &artist, bool english) {
  if (english && artist.size() > 4 && artist.startsWith(QLatin1String("the "), Qt::CaseInsensitive))
    return artist.mid(4).trimmed();
  return artist;
}

QList<LocalSong> sorted(QList<LocalSong> songs, const QString &order, bool english) {
  if (order != kTitle && order != kArtist && order != kAlbum) return songs;
  Keys keys(english);
  std::vector<Row> rows(size_t(songs.size()));
  for (qsizetype i = 0; i < songs.size(); ++i) {
    const LocalSong &song = songs[i];
    Row &row = rows[size_t(i)];
    row.title = keys.of(song.title());
    row.artist = keys.of(artistSortText(song.artist(), english));
    if (order != kTitle) row.album = keys.of(song.album());
    if (const SongDetails *details = song.shownDetails()) {
      row.disc = numberOrLast(details->disc);
      row.track = numberOrLast(details->track);
    }
  }
  const auto inAlbum = [&](const Row &a, const Row &b) {
    if (int c = keys.compare(a.album, b.album)) return c;
    if (int c = compareNumbers(a.disc, b.disc)) return c;
    if (int c = compareNumbers(a.track, b.track)) return c;
    return keys.compare(a.title, b.title);
  };
  const auto compare = [&](const Row &a, const Row &b) {
    if (order == kTitle) {
      if (int c = keys.compare(a.title, b.title)) return c;
      return keys.compare(a.artist, b.artist);
    }
    if (order == kArtist) {
      if (int c = keys.compare(a.artist, b.artist)) return c;
    }
    return inAlbum(a, b);
  };
  std::vector<qsizetype> indexes(rows.size());
  std::iota(indexes.begin(), indexes.end(), 0);
  std::stable_sort(indexes.begin(), indexes.end(),
                   [&](qsizetype a, qsizetype b) { return compare(rows[size_t(a)], rows[size_t(b)]) < 0; });
  QList<LocalSong> result;
  result.reserve(songs.size());
  for (const qsizetype i : indexes) result.append(std::move(songs[i]));
  return result;
}

}  // namespace SongOrder
