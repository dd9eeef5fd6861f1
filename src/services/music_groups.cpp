/*
 * Turns the songs' tags into albums, artists and genres, and holds the latest result for lookups
 * by song or name. Names first become ids and then ranks, and the ranks decide both what belongs
 * together and the order. Albums are collected and sorted before artists and genres, which take
 * their song order and album numbers from the sorted list. LibraryGroups starts a new grouping on
 * a worker when the songs or the language change, and a generation counter lets only the newest
 * one take effect. The results refer to songs and albums by position, so songs and groups have to
 * be replaced together.
 */
#include "services/music_groups.h"

#include "foundation/guarded.h"
#include "foundation/workers.h"
#include "services/library.h"
#include "services/locale_controller.h"
#include "services/song_order.h"

#include <QHash>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <limits>
#include <numeric>

namespace MusicGroups {

namespace {

// Ranks of names that are missing, and of the various artists of a compilation (before them).
constexpr int kUnknown = std::numeric_limits<int>::max();
// As the two largest ints they sort behind real names: named artists, then compilations, then
// songs without an artist.
constexpr int kVarious = kUnknown - 1;

// The text a name is grouped by: without its accents, so "Beyonce" and "Beyoncé" are one name
// (the orders tell them apart only after the letters); Turkish keeps its own letters (ç, ğ, ı,
// İ, ö, ş, ü are letters there, not accented ones).
QString groupText(const QString &text, bool english) {
  static const QString kTurkishLetters = QStringLiteral("çÇğĞıİöÖşŞüÜ");
  QString folded;
  folded.reserve(text.size());
  for (const QChar c : text) {
    // The Turkish exception holds only when the language is not English; in English "ş" folds to
    // "s".
    if (c.unicode() < 0x80 || (!english && kTurkishLetters.contains(c))) {
      folded.append(c);
      continue;
    }
    // Decomposition splits "é" into "e" and a combining accent, and the accent is dropped below. A
    // letter that has no decomposition, such as "ø", stays as it is.
    const QString parts = QString(c).normalized(QString::NormalizationForm_D);
    for (const QChar part : parts)
      if (part.category() != QChar::Mark_NonSpacing) folded.append(part);
  }
  return folded;
}

// The distinct names of one kind, each with its rank as the song orders compare names.
class Names {
 public:
  // The flag makes rank() pass the texts through the artist sort form first. Add every name before
  // calling rank(), and call rankOf() only afterwards: an id added later has no rank to look up.
  explicit Names(bool artists) : m_artists(artists) {}

  // The name's id; -1 for an empty one.
  int add(const QString &text) {
    if (text.isEmpty()) return -1;
    auto it = m_index.constFind(text);
    if (it == m_index.cend()) {
      it = m_index.insert(text, int(m_texts.size()));
      m_texts.append(text);
    }
    return *it;
  }
  // The single text is used only when the list of values is empty. Empty values are skipped, and a
  // repeated value gives its id twice.
  QList<int> addAll(const QStringList &values, const QString &text) {
    QList<int> ids;
    if (values.isEmpty()) {
      if (const int id = add(text); id >= 0) ids.append(id);
      return ids;
    }
    for (const QString &value : values)
      if (const int id = add(value); id >= 0) ids.append(id);
    return ids;
  }
  void rank(bool english) {
    QStringList compared;
    compared.reserve(m_texts.size());
    // Ids stay distinct per exact spelling while ranks are taken from the folded text, so two
    // spellings can share a rank and thereby a group.
    for (const QString &text : std::as_const(m_texts))
      compared.append(groupText(m_artists ? SongOrder::artistSortText(text, english) : text, english));
    m_ranks = SongOrder::nameRanks(compared, english);
  }
  int rankOf(int id) const { return id < 0 ? kUnknown : m_ranks.at(id); }
  QString text(int id) const { return id < 0 ? QString() : m_texts.at(id); }

 private:
  bool m_artists;
  QHash<QString, int> m_index;
  QStringList m_texts;
  QList<int> m_ranks;
};

// What a song's tags name, as name ids.
struct Tagged {
  QList<int> artists;       // its artist values
  QList<int> albumArtists;  // its album artist values
  int artist = -1;          // the artist text as shown (the values joined)
  int albumArtist = -1;
  int album = -1;
  QList<int> genres;
  // Kept at 1 or more by tagsOf.
  int disc = 1;
  // Zero or less counts as no track number and sorts last on its disc.
  int track = 0;
  int year = 0;
  qint64 lengthMs = 0;
};

// The first number fills the upper 32 bits, which collectAlbums shifts down again to read the
// artist rank: (2, 5) becomes 0x0000000200000005. Going through quint32 keeps a negative second
// number from spilling into the upper half.
quint64 pairKey(int first, int second) { return (quint64(quint32(first)) << 32) | quint32(second); }

// Accepts either separator: "m/Hits/x.mp3" gives "m/Hits". The view points into the given path,
// which has to outlive it.
QStringView folderOf(const QString &path) {
  const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
  return slash < 0 ? QStringView() : QStringView(path).left(slash);
}

struct Tagging {
  // One entry for each song, at the song's position in the list.
  std::vector<Tagged> songs;
  Names artists{true};
  Names albums{false};
  Names genres{false};
};

Tagging tagsOf(const QList<LocalSong> &songs, bool english) {
  Tagging tagging;
  tagging.songs.resize(size_t(songs.size()));
  for (qsizetype i = 0; i < songs.size(); ++i) {
    const SongDetails *details = songs[i].shownDetails();
    // The entry stays at its defaults, which keeps positions aligned and puts the song under the
    // unknown names.
    if (!details) continue;
    Tagged &tagged = tagging.songs[size_t(i)];
    tagged.artists = tagging.artists.addAll(details->artists, details->artist);
    tagged.albumArtists = tagging.artists.addAll(details->albumArtists, details->albumArtist);
    // The joined text gets an id of its own beside the single values. It identifies and labels
    // albums, while the artist groups are made from the values.
    tagged.artist = tagging.artists.add(details->artist);
    tagged.albumArtist = tagging.artists.add(details->albumArtist);
    tagged.album = tagging.albums.add(details->album);
    tagged.genres = tagging.genres.addAll(details->genres, details->genre);
    tagged.disc = std::max(1, details->disc);
    tagged.track = details->track;
    tagged.year = details->year;
    tagged.lengthMs = details->lengthMs;
  }
  // Ranking waits until the last song is in, because a rank is relative to all the names of its
  // kind.
  tagging.artists.rank(english);
  tagging.albums.rank(english);
  tagging.genres.rank(english);
  return tagging;
}

// The (artist rank, title rank) of each song's album.
std::vector<quint64> albumKeys(const QList<LocalSong> &songs, const Tagging &tagging) {
  // Songs without an album artist that share a title in one folder: whether they name several artists.
  struct Bucket {
    int artist;
    bool mixed = false;
  };
  // The folder is part of this key so that albums of one title by different artists, each in its
  // own folder, are not taken for a compilation.
  QHash<QPair<int, QString>, Bucket> buckets;
  const auto bucketOf = [&](qsizetype i) { return qMakePair(tagging.albums.rankOf(tagging.songs[size_t(i)].album), folderOf(songs[i].path()).toString()); };
  for (qsizetype i = 0; i < songs.size(); ++i) {
    const Tagged &tagged = tagging.songs[size_t(i)];
    // An album artist already settles whose album it is, and songs without an album have no title
    // to share.
    if (tagged.albumArtist >= 0 || tagged.album < 0) continue;
    const int artist = tagging.artists.rankOf(tagged.artist);
    auto it = buckets.find(bucketOf(i));
    if (it == buckets.end())
      buckets.insert(bucketOf(i), Bucket{artist});
    else if (it->artist != artist)
      it->mixed = true;
  }
  std::vector<quint64> keys(size_t(songs.size()));
  for (qsizetype i = 0; i < songs.size(); ++i) {
    const Tagged &tagged = tagging.songs[size_t(i)];
    const int album = tagging.albums.rankOf(tagged.album);
    int artist = tagging.artists.rankOf(tagged.albumArtist >= 0 ? tagged.albumArtist : tagged.artist);
    // Two songs "Hits" in one folder by A and B, neither with an album artist, both get (kVarious,
    // Hits) and form one album. Had both been by A, they would get (A, Hits). The folder is not in
    // the final key, so the same album spread over two folders by one artist stays whole.
    if (tagged.albumArtist < 0 && tagged.album >= 0 && buckets.value(bucketOf(i)).mixed) artist = kVarious;
    keys[size_t(i)] = pairKey(artist, album);
  }
  return keys;
}

// The defaulted comparison goes through the fields in the order they are declared, so that order
// is the album order: artist, then year, then title.
struct AlbumRank {
  int artist;
  int year;
  int title;
  friend auto operator<=>(const AlbumRank &, const AlbumRank &) = default;
};

// The albums of the songs, unsorted, and each song's (unsorted) album.
void collectAlbums(const QList<LocalSong> &songs, const Tagging &tagging, Groups &groups, std::vector<AlbumRank> &ranks) {
  const std::vector<quint64> keys = albumKeys(songs, tagging);
  QHash<quint64, int> albumOfKey;
  groups.albumOfSong.resize(songs.size());
  for (qsizetype i = 0; i < songs.size(); ++i) {
    const Tagged &tagged = tagging.songs[size_t(i)];
    auto it = albumOfKey.constFind(keys[size_t(i)]);
    if (it == albumOfKey.cend()) {
      it = albumOfKey.insert(keys[size_t(i)], int(groups.albums.size()));
      Album album;
      const int artist = int(keys[size_t(i)] >> 32);
      // The first song met gives the album its spelling of the title and artist; later songs may
      // be spelled differently and still share the key.
      album.title = tagging.albums.text(tagged.album);
      album.variousArtists = artist == kVarious;
      if (!album.variousArtists) album.artist = tagging.artists.text(tagged.albumArtist >= 0 ? tagged.albumArtist : tagged.artist);
      groups.albums.append(album);
      // The year stays 0 until sortAlbums fills it in, since it is known only after the album's
      // last song.
      ranks.push_back(AlbumRank{artist, 0, tagging.albums.rankOf(tagged.album)});
    }
    Album &album = groups.albums[*it];
    album.songs.append(int(i));
    // The latest year among the songs: 1999 and 2003 give 2003.
    album.year = std::max(album.year, tagged.year);
    album.lengthMs += tagged.lengthMs;
    groups.albumOfSong[i] = *it;
  }
}

// Albums in their order, their songs in disc and track order.
void sortAlbums(const Tagging &tagging, Groups &groups, std::vector<AlbumRank> &ranks) {
  for (qsizetype a = 0; a < groups.albums.size(); ++a) {
    Album &album = groups.albums[a];
    // An album without a year comes after the dated ones of the same artist.
    ranks[size_t(a)].year = album.year > 0 ? album.year : kUnknown;
    std::sort(album.songs.begin(), album.songs.end(), [&](int x, int y) {
      const Tagged &tx = tagging.songs[size_t(x)], &ty = tagging.songs[size_t(y)];
      const int trackX = tx.track > 0 ? tx.track : kUnknown, trackY = ty.track > 0 ? ty.track : kUnknown;
      return std::tie(tx.disc, trackX, x) < std::tie(ty.disc, trackY, y);
    });
    int discs = 0, lastDisc = 0;
    for (const int song : std::as_const(album.songs))
      if (std::exchange(lastDisc, tagging.songs[size_t(song)].disc) != lastDisc) ++discs;
    album.discCount = std::max(1, discs);
  }
  // Positions are sorted rather than the albums, because `ranks` is matched to them by their old
  // places. It keeps the old order afterwards.
  std::vector<int> order(size_t(groups.albums.size()));
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](int x, int y) {
    return std::tie(ranks[size_t(x)], x) < std::tie(ranks[size_t(y)], y);
  });
  QList<Album> sorted;
  sorted.reserve(groups.albums.size());
  QList<int> newIndex(groups.albums.size());
  for (const int old : order) {
    // Maps old places to new ones for albumOfSong: an order of 2, 0, 1 sends album 2 to 0, 0 to 1
    // and 1 to 2. Without that step the songs would point at other albums.
    newIndex[old] = int(sorted.size());
    sorted.append(std::move(groups.albums[old]));
  }
  groups.albums = std::move(sorted);
  for (int &album : groups.albumOfSong) album = newIndex[album];
}

// Groups (artists or genres) by the names each song gives through `namesOf`, in name order, and
// the group of each name rank; songs naming none go to the unknown group when `withUnknown`.
// Returns each song's first group.
template <typename NamesOf>
QList<int> collectGroups(const Tagging &tagging, const Names &names, const Groups &groups, bool withUnknown,
                         const NamesOf &namesOf, QList<Group> &out, QHash<int, int> &groupOfRank) {
  // Distinct ranks in use, in order: one group each.
  std::vector<int> rankList;
  // Runs parallel to rankList: the first id met with a rank supplies the group's shown name.
  std::vector<int> textOfRank;
  const auto note = [&](int rank, int id) {
    if (groupOfRank.contains(rank)) return;
    // The 0 only marks the rank as seen; the real group number is set once the ranks are sorted.
    groupOfRank.insert(rank, 0);
    rankList.push_back(rank);
    textOfRank.push_back(id);
  };
  std::vector<QList<int>> ranksOfSong(tagging.songs.size());
  for (size_t i = 0; i < tagging.songs.size(); ++i) {
    for (const int id : namesOf(tagging.songs[i])) {
      const int rank = names.rankOf(id);
      // A song that names one artist twice, or in two spellings of equal rank, is listed once in
      // the group.
      if (ranksOfSong[i].contains(rank)) continue;
      ranksOfSong[i].append(rank);
      note(rank, id);
    }
    if (ranksOfSong[i].isEmpty() && withUnknown) {
      ranksOfSong[i].append(kUnknown);
      note(kUnknown, -1);
    }
  }
  std::vector<int> order(rankList.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](int x, int y) { return rankList[size_t(x)] < rankList[size_t(y)]; });
  out.clear();
  out.reserve(qsizetype(order.size()));
  for (const int k : order) {
    groupOfRank[rankList[size_t(k)]] = int(out.size());
    out.append(Group{names.text(textOfRank[size_t(k)]), {}, {}});
  }
  // Album by album, so that a group's songs and albums come in album order.
  for (qsizetype a = 0; a < groups.albums.size(); ++a) {
    for (const int song : groups.albums[a].songs) {
      for (const int rank : std::as_const(ranksOfSong[size_t(song)])) {
        Group &group = out[groupOfRank.value(rank)];
        group.songs.append(song);
        // Albums are walked in ascending order, so comparing with the last one is enough to keep
        // the list free of duplicates.
        if (group.albums.isEmpty() || group.albums.last() != a) group.albums.append(int(a));
      }
    }
  }
  // Stays -1 for a song in no group. Otherwise it is the group of the name the song gives first,
  // not of the one that sorts first.
  QList<int> first(qsizetype(tagging.songs.size()), -1);
  for (size_t i = 0; i < tagging.songs.size(); ++i)
    if (!ranksOfSong[i].isEmpty()) first[qsizetype(i)] = groupOfRank.value(ranksOfSong[i].first());
  return first;
}

}  // namespace

// Clamps as tagsOf does, so the disc given here agrees with the one the albums are sorted by.
int discOf(const LocalSong &song) {
  const SongDetails *details = song.shownDetails();
  return details ? std::max(1, details->disc) : 1;
}

Groups build(const QList<LocalSong> &songs, bool english) {
  const Tagging tagging = tagsOf(songs, english);
  Groups groups;
  std::vector<AlbumRank> ranks;
  collectAlbums(songs, tagging, groups, ranks);
  sortAlbums(tagging, groups, ranks);
  QHash<int, int> artistOfRank;
  // An artist's songs: those they play on and those of the albums they are the album artist of.
  groups.artistOfSong = collectGroups(tagging, tagging.artists, groups, true, [](const Tagged &tagged) {
    QList<int> names = tagged.artists;
    // Appended after the song's own artists, so that artistOfSong prefers a performer. A song by B
    // on an album of A appears under both and has B as its first artist.
    for (const int id : tagged.albumArtists) if (!names.contains(id)) names.append(id);
    return names;
  }, groups.artists, artistOfRank);
  QHash<int, int> genreOfRank;
  collectGroups(tagging, tagging.genres, groups, false, [](const Tagged &tagged) { return tagged.genres; }, groups.genres,
                genreOfRank);
  // Each album's artists: those of its album artist (else its artist), for going to them.
  for (Album &album : groups.albums) {
    // A compilation keeps an empty artist list, as no single artist stands for it.
    if (album.variousArtists || album.songs.isEmpty()) continue;
    // The first song in disc and track order speaks for the whole album.
    const Tagged &tagged = tagging.songs[size_t(album.songs.first())];
    for (const int id : tagged.albumArtist >= 0 ? tagged.albumArtists : tagged.artists)
      if (const int artist = artistOfRank.value(tagging.artists.rankOf(id), -1); artist >= 0 && !album.artists.contains(artist))
        album.artists.append(artist);
  }
  return groups;
}

}  // namespace MusicGroups

// Starts with an empty result instead of a null one, so lookups made before the first grouping
// find nothing rather than dereference null.
LibraryGroups::LibraryGroups(Library &library, LocaleController *locale, QObject *parent)
    : QObject(parent), m_library(library), m_locale(locale), m_groups(std::make_shared<const MusicGroups::Groups>()) {}

void LibraryGroups::follow() {
  // A second call must not connect again, or each change would start two groupings.
  if (m_following) return;
  m_following = true;
  connect(&m_library, &Library::songsChanged, this, &LibraryGroups::rebuild);
  if (m_locale) connect(m_locale, &LocaleController::changed, this, &LibraryGroups::rebuild);
  if (m_library.hasSongs())
    rebuild();
  else
    Guarded::run(m_library.ensureRead(), QStringLiteral("LibraryGroups::follow"));  // its news groups them
}

bool LibraryGroups::english() const { return m_locale ? m_locale->isEnglish() : true; }

void LibraryGroups::rebuild() {
  // A language change can arrive before the songs have been read.
  if (!m_library.hasSongs()) return;  // the first read announces the songs
  Guarded::run(group(m_library.songs()), QStringLiteral("LibraryGroups::build"));
}

// Raising the generation here outdates every grouping still under way. The language is read now
// and handed on as a value, so the worker does not touch the locale object.
QCoro::Task<> LibraryGroups::group(QList<LocalSong> songs) { return build(std::move(songs), english(), ++m_generation); }

QCoro::Task<> LibraryGroups::build(QList<LocalSong> songs, bool english, quint64 generation) {
  // This object may be destroyed during the wait, so the pointer is tested before any member is
  // read.
  QPointer<LibraryGroups> self(this);
  // A named future: GCC 12 destroys temporaries of a co_await expression twice.
  QFuture<std::shared_ptr<const MusicGroups::Groups>> making = Workers::runLater([songs, english] {
    return std::make_shared<const MusicGroups::Groups>(MusicGroups::build(songs, english));
  });
  std::shared_ptr<const MusicGroups::Groups> made = co_await making;
  // If a song change starts generation 1 and a language change starts 2, the result of 1 is
  // dropped whichever finishes first.
  if (!self || generation != m_generation) {
    Workers::release(std::move(made));
    Workers::release(std::move(songs));
    co_return;  // newer songs are being grouped
  }
  // Songs, id index and groups change with no wait in between, because the groups hold positions
  // in exactly this list. The index is emptied here and filled again by the next positionOf().
  Workers::replace(m_songs, std::move(songs));
  Workers::replace(m_positionOfId, {});
  Workers::replace(m_groups, std::shared_ptr<const MusicGroups::Groups>(std::move(made)));
  m_ready = true;
  emit changed();
}

int LibraryGroups::positionOf(const QString &songId) const {
  // Built on the first lookup after a grouping, then reused. If two songs had the same id, the
  // later position would win.
  if (m_positionOfId.isEmpty())
    for (qsizetype i = 0; i < m_songs.size(); ++i) m_positionOfId.insert(m_songs[i].id(), int(i));
  return m_positionOfId.value(songId, -1);
}

// Gives -1 for an id that is not among the grouped songs, which may lag behind the library while a
// grouping runs.
int LibraryGroups::albumOf(const QString &songId) const {
  const int position = positionOf(songId);
  return position < 0 ? -1 : m_groups->albumOfSong.value(position, -1);
}

int LibraryGroups::artistOf(const QString &songId) const {
  const int position = positionOf(songId);
  return position < 0 ? -1 : m_groups->artistOfSong.value(position, -1);
}

// Finds an album again by its shown texts, since its number can change with a new grouping. The
// match is exact, and a various artists album has an empty artist, so `artist` must be empty for
// one.
int LibraryGroups::findAlbum(const QString &title, const QString &artist, bool variousArtists) const {
  const QList<MusicGroups::Album> &albums = m_groups->albums;
  for (qsizetype i = 0; i < albums.size(); ++i)
    if (albums[i].title == title && albums[i].artist == artist && albums[i].variousArtists == variousArtists) return int(i);
  return -1;
}

namespace {
// Compares the shown spelling, not the rank: a group shown as "Beyoncé" is not found as "Beyonce".
int findGroup(const QList<MusicGroups::Group> &groups, const QString &name) {
  for (qsizetype i = 0; i < groups.size(); ++i)
    if (groups[i].name == name) return int(i);
  return -1;
}
}  // namespace

// An empty name finds the group of songs without an artist, if there is one.
int LibraryGroups::findArtist(const QString &name) const { return findGroup(m_groups->artists, name); }

// An empty name finds nothing here, as songs without a genre are left out of the genre groups.
int LibraryGroups::findGenre(const QString &name) const { return findGroup(m_groups->genres, name); }
