#pragma once

#include <QString>

#include <boost/json.hpp>

#include <optional>

// What the tags of a song file say, with the size and modification time of the file they were
// read from (a file whose size or time differs is read again). Kept with the library entry under
// "tags"; a member missing there is simply unknown. Texts are cleaned when read (see TagReader):
// an empty text means the tag is empty or missing; a number 0 means unknown.
struct SongDetails {
  QString title;
  QString artist;
  QString album;
  QString albumArtist;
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
  static std::optional<SongDetails> fromJson(const boost::json::value &value);
  // "title", "artist", "album", "albumArtist", "track", "disc", "year", "length", "size",
  // "modified", in this order; empty texts and zero numbers are left out (size and modified
  // are always written).
  boost::json::object toJson() const;

  friend bool operator==(const SongDetails &, const SongDetails &) = default;
};
