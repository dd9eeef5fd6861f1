#pragma once

#include <QString>
#include <QStringList>

#include <boost/json.hpp>

#include <optional>

class TextPool;

// What the tags of a song file say, with the size and modification time of the file they were
// read from (a file whose size or time differs is read again). Kept with the library entry under
// "tags"; a member missing there is simply unknown. Texts are cleaned when read (see TagReader):
// an empty text means the tag is empty or missing; a number 0 means unknown.
//
// A tag may name several artists (album artists, genres): the text shown is the values joined
// with ", " and the values themselves are kept beside it, only when there are two or more.
struct SongDetails {
  QString title;
  QString artist;
  QString album;
  QString albumArtist;
  QString genre;
  // The separate values behind artist, albumArtist and genre; empty for a single value.
  QStringList artists;
  QStringList albumArtists;
  QStringList genres;
  int track = 0;
  int disc = 0;
  int year = 0;
  qint64 lengthMs = 0;
  // The file as it was when read.
  qint64 fileSize = -1;
  qint64 modifiedMs = 0;

  // True when the file at the time of `size` / `modifiedMs` is the one these details describe.
  bool describes(qint64 size, qint64 modified) const { return fileSize == size && modifiedMs == modified; }

  // Lenient: a member of a wrong kind counts as missing; none when `value` is no object.
  // With a `pool`, the texts songs share (artist, album, album artist, genre) are taken from it.
  static std::optional<SongDetails> fromJson(const boost::json::value &value, TextPool *pool = nullptr);
  // "title", "artist", "artists", "album", "albumArtist", "albumArtists", "genre", "genres",
  // "track", "disc", "year", "length", "size", "modified", in this order; empty texts, lists of
  // fewer than two values and zero numbers are left out (size and modified are always
  // written). "artist" always holds the joined text, so a reader that knows no lists shows it.
  // A stored list whose joined text differs from its text is ignored (the text was edited).
  boost::json::object toJson() const;

  // The values joined as shown: "A, B".
  static QString joined(const QStringList &values);
  // Sets `text` to the values joined and `several` to the values when there are two or more.
  static void setValues(const QStringList &values, QString *text, QStringList *several);

  friend bool operator==(const SongDetails &, const SongDetails &) = default;
};
