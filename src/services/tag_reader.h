#pragma once

#include "models/song_details.h"

#include <QString>

// Reads the details of a song file from its tags (worker threads; one file at a time, no state).
namespace TagReader {

// The longest tag text kept, in characters; longer texts are cut.
constexpr qsizetype kLongestText = 512;

// The tags of the file at `path`, which has `size` bytes and was modified at `modifiedMs`
// (recorded in the details). None when the file cannot be opened or has no tags the reader
// understands.
std::optional<SongDetails> read(const QString &path, qint64 size, qint64 modifiedMs);

// A tag text made fit to show: control characters (an embedded NUL too) and undecodable
// characters removed, runs of white space made one space, trimmed, cut to kLongestText
// characters (never inside a character).
QString cleanText(QString text);

// The leading number of a tag like "3" or "3/12"; 0 when there is none.
int leadingNumber(const QString &text);

}  // namespace TagReader
