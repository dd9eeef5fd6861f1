#pragma once

#include "models/song_details.h"

#include <QString>
#include <QStringList>

// Reads the details of a song file from its tags (worker threads; one file at a time, no state).
//
// The kind of file is told by its content (a wrong or upper-case extension does not matter).
// A file with several tags (ID3v2 at the start or the end, APE, ID3v1; a native tag beside an
// ID3v2 one) takes each field from the newest tag that has it. What is read stays small
// whatever the file holds: of an ID3v2 tag only the frames of the fields below are parsed, each
// text is cut, and the length is taken from the stream with a bounded amount of reading.
namespace TagReader {

// The longest tag text kept, in characters; longer texts are cut.
constexpr qsizetype kLongestText = 512;
// The most values kept of one field (artists, album artists, genres).
constexpr qsizetype kMostValues = 16;

// The tags of the file at `path`, which has `size` bytes and was modified at `modifiedMs`
// (recorded in the details). None when the file cannot be opened or has no tags the reader
// understands.
std::optional<SongDetails> read(const QString &path, qint64 size, qint64 modifiedMs);

// A tag text made fit to show: control characters (an embedded NUL too) and undecodable
// characters removed, runs of white space made one space, trimmed, cut to kLongestText
// characters (never inside a character).
QString cleanText(QString text);

// The values of one field made fit to show: each cleaned, empty ones and repeats dropped, at
// most kMostValues, and only as many as fit kLongestText characters when joined with ", ".
QStringList cleanValues(const QStringList &values);

// The leading number of a tag like "3" or "3/12"; 0 when there is none.
int leadingNumber(const QString &text);

// The length in milliseconds of an ADTS (raw AAC) stream starting at `offset` of the file,
// from its frames; 0 when none is found. Counts a bounded number of frames and scales the
// rest by their average size.
qint64 adtsLengthMs(const QString &path, qint64 offset);

// The length in milliseconds of an Ogg Vorbis, Opus or FLAC stream: the last page's granule
// position less the stream's start (Vorbis: the samples before the first audio page's end;
// Opus: the pre-skip) over the sample rate; 0 when it cannot be told. Reads the first pages
// and the file's last 70 KB only.
qint64 oggLengthMs(const QString &path);

}  // namespace TagReader
