#pragma once

#include "models/local_song.h"

#include <QList>
#include <QString>

// The songs folder as a tree: what one of its folders holds, found from the songs' paths (no
// walk of the disk), so it works with or without the songs' details.
namespace MusicFolders {

struct Folder {
  QString name;
  QString path;  // relative to the songs folder, "/" between names
  int songCount = 0;  // the songs in it and below it
};

struct Listing {
  QList<Folder> folders;  // in name order
  QList<int> songs;       // positions of the songs right in it, by file name
};

// What `folder` (relative to `root`, empty for the songs folder itself) holds among `songs`,
// names compared as the song orders compare them. Long lists take a while: call it on a worker.
Listing list(const QList<LocalSong> &songs, const QString &root, const QString &folder, bool english);

// The positions of the songs in `folder` and below it, in path order (folders first, as listed).
QList<int> songsUnder(const QList<LocalSong> &songs, const QString &root, const QString &folder, bool english);

}  // namespace MusicFolders
