#pragma once

#include "models/song.h"

#include <QByteArray>
#include <QList>
#include <QString>

// Playlist files in the M3U form (".m3u", ".m3u8"): read into entries, and written from a list
// of songs. Reading and writing touch the disk: call them off the UI thread.
namespace M3uPlaylist {

// The largest playlist file read: a bigger one is refused rather than read.
inline constexpr qint64 kMaxFileBytes = 8 * 1024 * 1024;

// One entry of a playlist file.
struct Entry {
  QString location;  // an absolute local path (made whole against the file's folder), or an address
  bool stream = false;  // an http:// or https:// address
  QString title;     // from the "#EXTINF" line before it, when there is one
  int seconds = -1;  // from that line; -1 when unknown
  friend bool operator==(const Entry &, const Entry &) = default;
};

// Whether the file name ends in ".m3u" or ".m3u8" (any letter case).
bool isPlaylistName(const QString &fileName);

// The entries of a playlist file's bytes. `utf8Only` (".m3u8"): the text is UTF-8; otherwise it
// is UTF-8 when that is valid, else Latin-1. A byte order mark, "\r\n" line ends, comments and
// blank lines are taken care of; relative paths are made whole against `folder`; "file:"
// addresses become paths. Throws DecodeError for bytes that are not text (a NUL byte).
QList<Entry> parse(const QByteArray &bytes, bool utf8Only, const QString &folder);

// Reads and parses the file at `path`. Throws VirelError when it cannot be read or is larger
// than kMaxFileBytes, DecodeError when it is not text.
QList<Entry> readFile(const QString &path);

// The UTF-8 text of a playlist of `songs` saved in `folder`: "#EXTM3U", then per song an
// "#EXTINF:<seconds>,<artist> - <title>" line and its location: a path relative to `folder`
// where one can be formed (not across drives), else absolute; a streamed song's address.
QByteArray write(const QList<Song> &songs, const QString &folder);

// Writes `songs` to `path` as write() forms them, through a temporary file renamed into place:
// a failure leaves no part-written file. Throws VirelError saying why it failed.
void writeFile(const QString &path, const QList<Song> &songs);

}  // namespace M3uPlaylist
