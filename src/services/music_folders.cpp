/*
 * Reads the folder tree out of path strings: each song's path is cut after a common prefix, and
 * what remains is a file name or starts with a subfolder's name. Both entry points build that
 * prefix the same way, collect the distinct names they meet, rank them together and sort by rank.
 * The songs they return are positions in the caller's list, so they fit only that list in that
 * order. No state is kept between calls.
 */
#include "services/music_folders.h"

#include "services/song_order.h"

#include <QDir>
#include <QHash>

#include <algorithm>
#include <numeric>

namespace MusicFolders {

namespace {

// The path of `song` relative to the folder `base` ("root/folder/"), or none when outside it.
QStringView inside(const LocalSong &song, const QString &base) {
  const QString &path = song.path();
  // The base ends in a slash, so a song in "Rockabilly/" is not taken for one in "Rock/". The
  // comparison is exact, case included.
  if (!path.startsWith(base)) return {};
  return QStringView(path).mid(base.size());
}

QString baseOf(const QString &root, const QString &folder) {
  // Only the root is converted to "/"; the songs' paths are compared as they stand. Root "/m" with
  // folder "Rock/Live" gives "/m/Rock/Live/".
  QString base = QDir::fromNativeSeparators(root);
  if (!base.endsWith(u'/')) base += u'/';
  if (!folder.isEmpty()) base += folder + u'/';
  return base;
}

// The order of `names` as the song orders compare them, equal names by position.
std::vector<int> orderOf(const QStringList &names, bool english) {
  const QList<int> ranks = SongOrder::nameRanks(names, english);
  std::vector<int> order(size_t(names.size()));
  std::iota(order.begin(), order.end(), 0);
  // std::sort is not stable, so the position in the pair is what settles names of equal rank.
  std::sort(order.begin(), order.end(), [&](int a, int b) { return std::tie(ranks[a], a) < std::tie(ranks[b], b); });
  return order;
}

}  // namespace

Listing list(const QList<LocalSong> &songs, const QString &root, const QString &folder, bool english) {
  const QString base = baseOf(root, folder);
  QHash<QString, int> folderIndex;
  QList<Folder> folders;
  QList<int> here;
  QStringList fileNames;
  for (qsizetype i = 0; i < songs.size(); ++i) {
    const QStringView rest = inside(songs[i], base);
    if (rest.isEmpty()) continue;
    const qsizetype slash = rest.indexOf(u'/');
    if (slash < 0) {
      here.append(int(i));
      fileNames.append(rest.toString());
      continue;
    }
    const QString name = rest.left(slash).toString();
    auto it = folderIndex.constFind(name);
    if (it == folderIndex.cend()) {
      it = folderIndex.insert(name, int(folders.size()));
      // The path is relative to the root again, so it can be passed back as `folder` to open this
      // one.
      folders.append(Folder{name, folder.isEmpty() ? name : folder + u'/' + name, 0});
    }
    // Counted at any depth: "A/x.mp3" and "A/B/y.mp3" give A two songs, and B does not appear in
    // this listing.
    ++folders[*it].songCount;
  }
  Listing listing;
  QStringList folderNames;
  for (const Folder &each : std::as_const(folders)) folderNames.append(each.name);
  for (const int k : orderOf(folderNames, english)) listing.folders.append(folders[k]);
  // `here` and `fileNames` grow in step, so one index serves both.
  for (const int k : orderOf(fileNames, english)) listing.songs.append(here[k]);
  return listing;
}

QList<int> songsUnder(const QList<LocalSong> &songs, const QString &root, const QString &folder, bool english) {
  const QString base = baseOf(root, folder);
  // Each song's path as its names' ranks, a file's name marked to come after the folders beside it.
  QHash<QString, int> nameIndex;
  QStringList names;
  QList<int> under;
  std::vector<std::vector<int>> keys;
  for (qsizetype i = 0; i < songs.size(); ++i) {
    const QStringView rest = inside(songs[i], base);
    if (rest.isEmpty()) continue;
    std::vector<int> key;
    for (const QStringView part : rest.split(u'/')) {
      auto it = nameIndex.constFind(part.toString());
      if (it == nameIndex.cend()) {
        // Only a number in order of first meeting; ranks exist once the names of all songs are
        // known.
        it = nameIndex.insert(part.toString(), int(names.size()));
        names.append(part.toString());
      }
      key.push_back(*it);
    }
    under.append(int(i));
    keys.push_back(std::move(key));
  }
  const QList<int> ranks = SongOrder::nameRanks(names, english);
  for (std::vector<int> &key : keys) {
    for (int &part : key) part = ranks[part];
    // With ranks A 0, b 1, x 2, the song "A/x" becomes [0, 5] and the file "b" becomes [4], so A's
    // songs come first. This needs ranks below the number of names.
    key.back() += int(names.size());  // the file, after every folder beside it
  }
  std::vector<int> order(under.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](int a, int b) { return std::tie(keys[size_t(a)], a) < std::tie(keys[size_t(b)], b); });
  QList<int> ordered;
  ordered.reserve(under.size());
  for (const int k : order) ordered.append(under[k]);
  return ordered;
}

}  // namespace MusicFolders
