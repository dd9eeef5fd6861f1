#include "services/tag_reader.h"

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QSemaphore>

#include <taglib/aifffile.h>
#include <taglib/apetag.h>
#include <taglib/asffile.h>
#include <taglib/audioproperties.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/oggflacfile.h>
#include <taglib/opusfile.h>
#include <taglib/tag.h>
#include <taglib/tbytevectorstream.h>
#include <taglib/tfilestream.h>
#include <taglib/tpropertymap.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>

#include <array>
#include <memory>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace TagReader {

QString cleanText(QString text) {
  QString out;
  out.reserve(std::min(text.size(), kLongestText));
  bool space = false;
  for (qsizetype i = 0; i < text.size() && out.size() < kLongestText; ++i) {
    const QChar c = text.at(i);
    if (c.isHighSurrogate()) {
      if (i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
        if (out.size() + 2 > kLongestText) break;
        if (space && !out.isEmpty()) out.append(u' ');
        space = false;
        out.append(c).append(text.at(i + 1));
        ++i;
      }
      continue;  // a lone half of a pair is dropped
    }
    if (c.isSpace()) {  // tabs and line breaks too
      space = true;
      continue;
    }
    if (c.isLowSurrogate() || c == QChar::ReplacementCharacter || c.category() == QChar::Other_Control ||
        c.category() == QChar::Other_Format || c.category() == QChar::Other_NotAssigned)
      continue;
    if (space && !out.isEmpty()) {
      if (out.size() + 2 > kLongestText) break;
      out.append(u' ');
    }
    space = false;
    out.append(c);
  }
  return out;
}

QStringList cleanValues(const QStringList &values) {
  QStringList out;
  qsizetype length = 0;
  for (const QString &value : values) {
    if (out.size() >= kMostValues) break;
    QString clean = cleanText(value);
    if (clean.isEmpty() || out.contains(clean)) continue;
    const qsizetype joinedLength = length + (out.isEmpty() ? 0 : 2) + clean.size();
    if (joinedLength > kLongestText) {
      if (out.isEmpty()) out.append(std::move(clean));  // one value is cut, never dropped
      break;
    }
    length = joinedLength;
    out.append(std::move(clean));
  }
  return out;
}

int leadingNumber(const QString &text) {
  const QString trimmed = text.trimmed();
  qsizetype end = 0;
  while (end < trimmed.size() && end < 9 && trimmed.at(end).isDigit() && trimmed.at(end).unicode() < 128) ++end;
  return end > 0 ? trimmed.left(end).toInt() : 0;
}

namespace {

// --- reading bytes ---

QByteArray bytesAt(QFile &file, qint64 offset, qint64 count) {
  if (offset < 0 || !file.seek(offset)) return {};
  return file.read(count);
}

quint32 bigEndian(const char *bytes, int count) {
  quint32 value = 0;
  for (int i = 0; i < count; ++i) value = (value << 8) | uchar(bytes[i]);
  return value;
}

quint32 littleEndian(const char *bytes, int count) {
  quint32 value = 0;
  for (int i = count - 1; i >= 0; --i) value = (value << 8) | uchar(bytes[i]);
  return value;
}

quint32 syncSafe(const char *bytes) {
  return (quint32(uchar(bytes[0]) & 0x7f) << 21) | (quint32(uchar(bytes[1]) & 0x7f) << 14) |
         (quint32(uchar(bytes[2]) & 0x7f) << 7) | quint32(uchar(bytes[3]) & 0x7f);
}

void putSyncSafe(char *bytes, quint32 value) {
  for (int i = 3; i >= 0; --i) {
    bytes[i] = char(value & 0x7f);
    value >>= 7;
  }
}

// A file seen from `offset` on, as the tag library's stream: the library then sees no tag
// before it (those are read apart, bounded).
class OffsetStream : public TagLib::IOStream {
 public:
  OffsetStream(const QByteArray &name, long offset) : m_file(name.constData(), true), m_offset(offset) {
    m_file.seek(offset);
  }
  TagLib::FileName name() const override { return m_file.name(); }
  TagLib::ByteVector readBlock(unsigned long length) override { return m_file.readBlock(length); }
  void writeBlock(const TagLib::ByteVector &) override {}
  void insert(const TagLib::ByteVector &, unsigned long, unsigned long) override {}
  void removeBlock(unsigned long, unsigned long) override {}
  bool readOnly() const override { return true; }
  bool isOpen() const override { return m_file.isOpen(); }
  void seek(long offset, Position position) override {
    m_file.seek(position == Beginning ? offset + m_offset : offset, position);
    if (m_file.tell() < m_offset) m_file.seek(m_offset);
  }
  void clear() override { m_file.clear(); }
  long tell() const override { return m_file.tell() - m_offset; }
  long length() override { return m_file.length() - m_offset; }
  void truncate(long) override {}

 private:
  TagLib::FileStream m_file;
  long m_offset;
};

// --- what the tags say ---

// What one tag says is held as details (without length and file stamp): an empty text, or 0,
// means the tag lacks the field.

// Takes from `older` each field `newer` lacks (a text with its values).
void fill(SongDetails &newer, const SongDetails &older) {
  const auto text = [&](QString SongDetails::*field, QStringList SongDetails::*values) {
    if (!(newer.*field).isEmpty()) return;
    newer.*field = older.*field;
    if (values) newer.*values = older.*values;
  };
  text(&SongDetails::title, nullptr);
  text(&SongDetails::album, nullptr);
  text(&SongDetails::artist, &SongDetails::artists);
  text(&SongDetails::albumArtist, &SongDetails::albumArtists);
  text(&SongDetails::genre, &SongDetails::genres);
  for (int SongDetails::*number : {&SongDetails::track, &SongDetails::disc, &SongDetails::year})
    if (newer.*number == 0) newer.*number = older.*number;
}

QString fromTag(const TagLib::String &text) {
  // The tag's text as UTF-8 (invalid sequences become replacement characters, removed when
  // cleaned).
  const std::string utf8 = text.to8Bit(true);
  return QString::fromUtf8(utf8.data(), qsizetype(std::min<size_t>(utf8.size(), 8 * kLongestText)));
}

QStringList valuesOf(const TagLib::PropertyMap &properties, std::initializer_list<const char *> names) {
  for (const char *name : names) {
    const auto it = properties.find(name);
    if (it == properties.end()) continue;
    QStringList values;
    for (const TagLib::String &value : it->second) {
      if (values.size() >= 4 * kMostValues) break;
      values.append(fromTag(value));
    }
    values = cleanValues(values);
    if (!values.isEmpty()) return values;
  }
  return {};
}

int numberOf(const TagLib::PropertyMap &properties, std::initializer_list<const char *> names, int largest) {
  const QStringList values = valuesOf(properties, names);
  const int number = values.isEmpty() ? 0 : leadingNumber(values.front());
  return number <= largest ? number : 0;
}

SongDetails fieldsOf(const TagLib::PropertyMap &properties) {
  SongDetails fields;
  fields.title = valuesOf(properties, {"TITLE"}).value(0);
  fields.album = valuesOf(properties, {"ALBUM"}).value(0);
  SongDetails::setValues(valuesOf(properties, {"ARTIST"}), &fields.artist, &fields.artists);
  SongDetails::setValues(valuesOf(properties, {"ALBUMARTIST", "ALBUM ARTIST"}), &fields.albumArtist,
                         &fields.albumArtists);
  SongDetails::setValues(valuesOf(properties, {"GENRE"}), &fields.genre, &fields.genres);
  fields.track = numberOf(properties, {"TRACKNUMBER", "TRACK"}, 100000);
  fields.disc = numberOf(properties, {"DISCNUMBER", "DISC"}, 100000);
  fields.year = numberOf(properties, {"DATE", "YEAR", "ORIGINALDATE"}, 9999);
  return fields;
}

// The fields of a tag, through its own type's properties (the base type's knows the basic
// fields only).
template <typename TagType>
SongDetails fieldsOf(const TagType *tag) {
  return tag ? fieldsOf(tag->properties()) : SongDetails();
}

// --- ID3v2 tags, read bounded ---

// An ID3v2 tag found in a file: where it starts and how many bytes it takes (header, body
// and footer).
struct Id3Tag {
  qint64 offset = 0;
  qint64 size = 0;
};

// The size of the ID3v2 tag whose header is `header` (10 bytes), or 0 when it is none.
qint64 id3TagSize(const QByteArray &header) {
  if (header.size() < 10 || !header.startsWith("ID3")) return 0;
  const uchar major = uchar(header[3]);
  if (major < 2 || major > 4 || uchar(header[4]) == 0xff) return 0;
  for (int i = 6; i < 10; ++i)
    if (uchar(header[i]) & 0x80) return 0;
  const bool footer = major == 4 && (uchar(header[5]) & 0x10);
  return 10 + qint64(syncSafe(header.constData() + 6)) + (footer ? 10 : 0);
}

// The frames of the fields read, by ID3v2 version (2.2 has names of three letters).
bool wantedFrame(const QByteArray &id) {
  static const QList<QByteArray> wanted = {"TIT2", "TPE1", "TPE2", "TALB", "TRCK", "TPOS", "TDRC", "TYER",
                                           "TCON", "TT2",  "TP1",  "TP2",  "TAL",  "TRK",  "TPA",  "TYE",
                                           "TCO"};
  return wanted.contains(id);
}

bool frameIdAt(const QByteArray &bytes, int length) {
  if (bytes.size() < length) return false;
  for (int i = 0; i < length; ++i) {
    const char c = bytes[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

// Tag bodies larger than this are not read whole (only unsynchronised tags of version 2.3 and
// before must be): such a tag is skipped.
constexpr qint64 kLargestWholeTag = 16 * 1024 * 1024;
// A text frame's bytes kept: its encoding byte and enough for kLongestText characters in any
// encoding (a frame's data-length field too). A longer frame is cut.
constexpr qint64 kLongestFrameBody = 4 + 1 + 4 * kLongestText;

// The tag at `tag` cut down to the frames of the fields read, at most kMostValues of each, each
// at most kLongestFrameBody bytes: a small tag of the same version the tag library parses.
// Empty when there is no frame to keep.
QByteArray reducedId3Tag(QFile &file, const Id3Tag &tag) {
  const QByteArray header = bytesAt(file, tag.offset, 10);
  if (id3TagSize(header) == 0) return {};
  const int major = uchar(header[3]);
  const int flags = uchar(header[5]);
  if (major == 2 && (flags & 0x40)) return {};  // compressed: no known way to read it
  qint64 bodySize = tag.size - 10 - ((major == 4 && (flags & 0x10)) ? 10 : 0);

  // The frames are read from the file, or for an unsynchronised older tag from its decoded body.
  QBuffer decoded;
  QIODevice *device = &file;
  qint64 start = tag.offset + 10;
  if ((flags & 0x80) && major <= 3) {
    if (bodySize > kLargestWholeTag) return {};
    QByteArray body = bytesAt(file, start, bodySize);
    body.replace(QByteArray("\xff\x00", 2), QByteArray("\xff", 1));
    decoded.setData(body);
    decoded.open(QIODevice::ReadOnly);
    device = &decoded;
    start = 0;
    bodySize = body.size();
  }
  const auto at = [&](qint64 offset, qint64 count) {
    return offset < 0 || offset > bodySize || !device->seek(start + offset) ? QByteArray()
                                                                              : device->read(std::min(count, bodySize - offset));
  };
  qint64 position = 0;
  if (flags & 0x40) {  // an extended header before the frames
    const QByteArray extended = at(0, 4);
    if (extended.size() < 4) return {};
    position = major == 4 ? qint64(syncSafe(extended.constData())) : 4 + qint64(bigEndian(extended.constData(), 4));
  }

  const int idLength = major == 2 ? 3 : 4;
  const int headerLength = major == 2 ? 6 : 10;
  const auto frameSize = [&](const QByteArray &frame, bool plain) -> qint64 {
    if (major == 2) return bigEndian(frame.constData() + 3, 3);
    if (major == 3 || plain) return bigEndian(frame.constData() + 4, 4);
    return syncSafe(frame.constData() + 4);
  };
  // A frame header, padding or the end at `offset`: where a frame may end.
  const auto frameBoundary = [&](qint64 offset) {
    if (offset == bodySize) return true;
    if (offset > bodySize) return false;
    const QByteArray next = at(offset, idLength);
    return next.isEmpty() || next.front() == '\0' || frameIdAt(next, idLength);
  };

  QByteArray frames;
  QHash<QByteArray, int> kept;
  while (position + headerLength <= bodySize) {
    const QByteArray frame = at(position, headerLength);
    if (!frameIdAt(frame, idLength)) break;  // padding (or damage): no more frames
    qint64 size = frameSize(frame, false);
    if (major == 4) {
      // Some writers put plain sizes in version 2.4 tags: taken when only they lead to a frame.
      const qint64 plain = frameSize(frame, true);
      bool plainOnly = false;
      for (int i = 4; i < 8; ++i) plainOnly |= bool(uchar(frame[i]) & 0x80);
      if (plainOnly || (plain != size && !frameBoundary(position + headerLength + size) &&
                        frameBoundary(position + headerLength + plain)))
        size = plain;
    }
    if (position + headerLength + size > bodySize) break;
    const QByteArray id = frame.left(idLength);
    if (size > 0 && wantedFrame(id) && kept.value(id) < kMostValues) {
      const int frameFlags = major == 2 ? 0 : uchar(frame[9]);
      const bool packed = major == 3 ? (frameFlags & 0xc0) : major == 4 ? (frameFlags & 0x0c) : false;
      if (!(packed && size > kLongestFrameBody)) {  // a packed frame cannot be cut
        const qint64 keep = packed ? size : std::min(size, kLongestFrameBody);
        QByteArray copy = frame;
        if (major == 2) {
          copy[3] = char(keep >> 16);
          copy[4] = char(keep >> 8);
          copy[5] = char(keep);
        } else if (major == 3) {
          for (int i = 0; i < 4; ++i) copy[4 + i] = char(keep >> (24 - 8 * i));
        } else {
          putSyncSafe(copy.data() + 4, quint32(keep));
        }
        const QByteArray body = at(position + headerLength, keep);
        if (body.size() == keep) {
          frames += copy + body;
          ++kept[id];
        }
      }
    }
    position += headerLength + size;
  }
  if (frames.isEmpty()) return {};
  QByteArray reduced("ID3\0\0\0\0\0\0\0", 10);
  reduced[3] = char(major);
  putSyncSafe(reduced.data() + 6, quint32(frames.size()));
  return reduced + frames;
}

SongDetails id3Fields(QFile &file, const Id3Tag &tag) {
  const QByteArray reduced = reducedId3Tag(file, tag);
  if (reduced.isEmpty()) return {};
  TagLib::ByteVectorStream stream(TagLib::ByteVector(reduced.constData(), unsigned(reduced.size())));
  TagLib::MPEG::File parsed(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
  return parsed.hasID3v2Tag() ? fieldsOf(parsed.ID3v2Tag()) : SongDetails();
}

// --- telling the kind of file from its bytes ---

enum class Kind { Unknown, Mpeg, Adts, Flac, OggVorbis, OggOpus, OggFlac, Ogg, Mp4, Asf, Wav, Aiff };

Kind kindOf(const QByteArray &bytes) {
  if (bytes.size() < 12) return Kind::Unknown;
  const auto at = [&](int offset, const char *magic) { return bytes.mid(offset, qsizetype(qstrlen(magic))) == magic; };
  if (at(0, "fLaC")) return Kind::Flac;
  if (at(0, "OggS") && bytes.size() > 27) {
    const int packet = 27 + uchar(bytes[26]);
    if (at(packet, "\x01vorbis")) return Kind::OggVorbis;
    if (at(packet, "OpusHead")) return Kind::OggOpus;
    if (at(packet, "\x7f" "FLAC")) return Kind::OggFlac;
    return Kind::Ogg;
  }
  for (const char *atom : {"ftyp", "moov", "mdat", "free", "wide", "skip"})
    if (at(4, atom)) return Kind::Mp4;
  if (at(0, "RIFF") && at(8, "WAVE")) return Kind::Wav;
  if (at(0, "FORM") && (at(8, "AIFF") || at(8, "AIFC"))) return Kind::Aiff;
  if (at(0, "\x30\x26\xb2\x75\x8e\x66\xcf\x11")) return Kind::Asf;
  const uchar b0 = uchar(bytes[0]), b1 = uchar(bytes[1]);
  if (b0 == 0xff && (b1 & 0xf6) == 0xf0) return Kind::Adts;
  if (b0 == 0xff && (b1 & 0xe0) == 0xe0 && (b1 & 0x06) != 0) return Kind::Mpeg;
  return Kind::Unknown;
}

// How much of the file's start is looked through for a tag behind leading junk.
constexpr qint64 kJunkLookedThrough = 64 * 1024;
// How much of the file's end is looked through for an ID3v2 tag put there without a footer.
constexpr qint64 kEndLookedThrough = 16 * 1024;

struct Layout {
  QList<Id3Tag> id3Tags;  // newest first: at the start in order, then one at the end
  qint64 audioStart = 0;
  Kind kind = Kind::Unknown;
};

// The ID3v2 tag that ends at `end` (before an ID3v1 tag, or the file's end), if any.
std::optional<Id3Tag> id3TagEndingAt(QFile &file, qint64 end, qint64 notBefore) {
  const QByteArray footer = bytesAt(file, end - 10, 10);
  if (footer.startsWith("3DI") && footer.size() == 10) {
    QByteArray header = footer;
    header.replace(0, 3, "ID3");
    const qint64 size = id3TagSize(header);
    if (size > 0 && end - size >= notBefore && id3TagSize(bytesAt(file, end - size, 10)) == size)
      return Id3Tag{end - size, size};
  }
  const qint64 from = std::max(notBefore, end - kEndLookedThrough);
  const QByteArray window = bytesAt(file, from, end - from);
  for (qsizetype i = window.lastIndexOf("ID3"); i >= 0; i = i > 0 ? window.lastIndexOf("ID3", i - 1) : -1)
    if (id3TagSize(window.mid(i, 10)) == end - (from + i)) return Id3Tag{from + i, end - (from + i)};
  return std::nullopt;
}

Layout layoutOf(QFile &file) {
  Layout layout;
  const qint64 size = file.size();
  QByteArray head = bytesAt(file, 0, 64);
  qint64 at = 0;
  // Kinds the tag library knows by their own marks, read its own way.
  const bool otherKind = head.startsWith("MAC ") || head.startsWith("wvpk") || head.startsWith("MPCK") ||
                         head.startsWith("MP+") || head.startsWith("TTA1");
  if (!head.startsWith("ID3") && !otherKind && kindOf(head) == Kind::Unknown) {
    // Leading junk before a tag: the first real tag header within the first bytes.
    const QByteArray start = bytesAt(file, 0, kJunkLookedThrough);
    for (qsizetype i = start.indexOf("ID3"); i >= 0; i = start.indexOf("ID3", i + 1)) {
      const qint64 tagSize = id3TagSize(start.mid(i, 10));
      if (tagSize > 0 && i + tagSize <= size) {
        at = i;
        break;
      }
    }
  }
  for (qint64 tagSize; (tagSize = id3TagSize(bytesAt(file, at, 10))) > 0 && at + tagSize <= size; at += tagSize)
    layout.id3Tags.append({at, tagSize});
  head = bytesAt(file, at, 4096);
  if (!layout.id3Tags.isEmpty() && kindOf(head) == Kind::Unknown) {  // padding after the tags is passed over
    qsizetype zeros = 0;
    while (zeros < head.size() && head[zeros] == '\0') ++zeros;
    if (zeros < head.size()) {
      at += zeros;
      head = head.mid(zeros);
    }
  }
  layout.audioStart = at;
  layout.kind = kindOf(head);
  if (layout.kind == Kind::Unknown && !layout.id3Tags.isEmpty()) layout.kind = Kind::Mpeg;
  if (layout.kind == Kind::Mpeg || layout.kind == Kind::Adts) {
    qint64 end = size;
    if (bytesAt(file, size - 128, 3) == "TAG") end -= 128;
    if (layout.id3Tags.isEmpty() || bytesAt(file, end - 10, 3) == "3DI")
      if (const std::optional<Id3Tag> last = id3TagEndingAt(file, end, at)) layout.id3Tags.append(*last);
  }
  return layout;
}

// --- Ogg pages ---

struct OggPage {
  qint64 granule = -1;
  quint32 serial = 0;
  QList<int> laces;  // the page's segment sizes
  qint64 bodyOffset = 0;
  qint64 bodySize = 0;
};

// The page whose header starts `bytes` (at file offset `offset`), if it is one.
std::optional<OggPage> pageOf(const QByteArray &bytes, qint64 offset) {
  if (bytes.size() < 27 || !bytes.startsWith("OggS") || bytes[4] != '\0') return std::nullopt;
  const int segments = uchar(bytes[26]);
  if (bytes.size() < 27 + segments) return std::nullopt;
  OggPage page;
  quint64 granule = 0;
  for (int i = 13; i >= 6; --i) granule = (granule << 8) | uchar(bytes[i]);
  page.granule = qint64(granule);
  page.serial = littleEndian(bytes.constData() + 14, 4);
  page.bodyOffset = offset + 27 + segments;
  for (int i = 0; i < segments; ++i) {
    page.laces.append(uchar(bytes[27 + i]));
    page.bodySize += page.laces.back();
  }
  return page;
}

std::optional<OggPage> pageAt(QFile &file, qint64 offset) { return pageOf(bytesAt(file, offset, 27 + 255), offset); }

// --- large metadata ---

// Metadata larger than this (an ID3v2 tag aside, which is read cut down) is parsed whole by the
// tag library: such files are read one at a time, and the memory they took is handed back
// at once, so that readers side by side never hold several of them.
constexpr qint64 kLargeMetadata = 1024 * 1024;
// Structures walked at most to measure the metadata.
constexpr int kMostWalked = 4096;

// The bytes of metadata the tag library parses in the file (headers of the stream, chunks and
// atoms other than the audio, an APE tag), from their headers.
qint64 metadataBytes(QFile &file, const Layout &layout) {
  const qint64 size = file.size();
  qint64 total = 0;
  switch (layout.kind) {
    case Kind::Flac:
      for (qint64 at = layout.audioStart + 4, n = 0; n < kMostWalked && at + 4 <= size; ++n) {
        const QByteArray block = bytesAt(file, at, 4);
        if (block.size() < 4) break;
        const qint64 length = bigEndian(block.constData() + 1, 3);
        if ((uchar(block[0]) & 0x7f) != 1) total += length;  // padding is skipped, not parsed
        at += 4 + length;
        if (uchar(block[0]) & 0x80) break;
      }
      break;
    case Kind::OggVorbis:
    case Kind::OggOpus:
    case Kind::OggFlac:
    case Kind::Ogg:
      // The header pages: those before the first page that ends audio.
      for (qint64 at = 0, n = 0; n < kMostWalked; ++n) {
        const std::optional<OggPage> page = pageAt(file, at);
        if (!page || page->granule != 0) break;
        total += page->bodySize;
        at = page->bodyOffset + page->bodySize;
      }
      break;
    case Kind::Mp4:
      for (qint64 at = 0, n = 0; n < kMostWalked && at + 8 <= size; ++n) {
        const QByteArray atom = bytesAt(file, at, 16);
        if (atom.size() < 8) break;
        qint64 length = bigEndian(atom.constData(), 4);
        if (length == 1 && atom.size() == 16)
          length = (qint64(bigEndian(atom.constData() + 8, 4)) << 32) | bigEndian(atom.constData() + 12, 4);
        if (length == 0) length = size - at;
        if (length < 8) break;
        if (atom.mid(4, 4) != "mdat") total += length;
        at += length;
      }
      break;
    case Kind::Asf: {
      const QByteArray header = bytesAt(file, 16, 8);
      if (header.size() == 8)
        total = (qint64(littleEndian(header.constData() + 4, 4)) << 32) | littleEndian(header.constData(), 4);
      break;
    }
    case Kind::Wav:
    case Kind::Aiff: {
      const bool wav = layout.kind == Kind::Wav;
      for (qint64 at = 12, n = 0; n < kMostWalked && at + 8 <= size; ++n) {
        const QByteArray chunk = bytesAt(file, at, 8);
        if (chunk.size() < 8) break;
        const qint64 length = wav ? littleEndian(chunk.constData() + 4, 4) : bigEndian(chunk.constData() + 4, 4);
        if (chunk.left(4) != (wav ? "data" : "SSND")) total += length;
        at += 8 + length + (length & 1);
      }
      break;
    }
    case Kind::Mpeg:
    case Kind::Adts:
      for (const qint64 end : {size, size - 128}) {
        const QByteArray footer = bytesAt(file, end - 32, 32);
        if (footer.startsWith("APETAGEX") && footer.size() == 32) total += littleEndian(footer.constData() + 12, 4);
      }
      break;
    case Kind::Unknown: break;
  }
  return total;
}

// Holds the one place for reading a file of large metadata while it lives.
class LargeRead {
 public:
  explicit LargeRead(bool large) : m_large(large) {
    if (m_large) places().acquire();
  }
  ~LargeRead() {
    if (!m_large) return;
#if defined(__GLIBC__)
    malloc_trim(0);  // the freed parse goes back to the system, not only to this thread's heap
#endif
    places().release();
  }
  LargeRead(const LargeRead &) = delete;
  LargeRead &operator=(const LargeRead &) = delete;

 private:
  static QSemaphore &places() {
    static QSemaphore instance(1);
    return instance;
  }
  bool m_large;
};

// --- the details ---

qint64 lengthOf(const TagLib::File &file) {
  const TagLib::AudioProperties *audio = file.audioProperties();
  return audio ? audio->lengthInMilliseconds() : 0;
}

// One file read with the tag library: its fields (the newest tag first) and its length.
struct Reading {
  bool valid = false;
  SongDetails fields;
  qint64 lengthMs = 0;
};

Reading readMpeg(const QByteArray &name, QFile &file, const Layout &layout) {
  Reading reading;
  for (const Id3Tag &tag : layout.id3Tags) {
    fill(reading.fields, id3Fields(file, tag));
    reading.valid = true;
  }
  const bool adts = layout.kind == Kind::Adts;
  OffsetStream stream(name, long(layout.audioStart));
  TagLib::MPEG::File mpeg(&stream, TagLib::ID3v2::FrameFactory::instance(), !adts, TagLib::AudioProperties::Fast);
  if (mpeg.isValid()) {
    if (mpeg.hasAPETag()) fill(reading.fields, fieldsOf(mpeg.APETag()));
    if (mpeg.hasID3v1Tag()) fill(reading.fields, fieldsOf(mpeg.ID3v1Tag()));
    reading.lengthMs = adts ? 0 : lengthOf(mpeg);
    reading.valid = reading.valid || adts || mpeg.audioProperties();
  }
  if (adts) reading.lengthMs = adtsLengthMs(file.fileName(), layout.audioStart);
  return reading;
}

Reading readFlac(const QByteArray &name, QFile &file, const Layout &layout) {
  Reading reading;
  OffsetStream stream(name, long(layout.audioStart));
  TagLib::FLAC::File flac(&stream, TagLib::ID3v2::FrameFactory::instance(), true, TagLib::AudioProperties::Fast);
  if (!flac.isValid()) return reading;
  reading.valid = true;
  if (flac.hasXiphComment()) reading.fields = fieldsOf(flac.xiphComment());
  for (const Id3Tag &tag : layout.id3Tags) fill(reading.fields, id3Fields(file, tag));
  if (flac.hasID3v1Tag()) fill(reading.fields, fieldsOf(flac.ID3v1Tag()));
  reading.lengthMs = lengthOf(flac);
  return reading;
}

// A file of one tag, opened as `Format` from the stream.
template <typename Format>
Reading readWhole(TagLib::IOStream *stream) {
  Format format(stream, true, TagLib::AudioProperties::Fast);
  Reading reading;
  if (!format.isValid()) return reading;
  reading.valid = true;
  reading.fields = fieldsOf(format.properties());
  reading.lengthMs = lengthOf(format);
  return reading;
}

Reading readOther(const QByteArray &name, Kind kind) {
  TagLib::FileStream stream(name.constData(), true);
  if (!stream.isOpen()) return {};
  switch (kind) {
    case Kind::OggVorbis: return readWhole<TagLib::Ogg::Vorbis::File>(&stream);
    case Kind::OggOpus: return readWhole<TagLib::Ogg::Opus::File>(&stream);
    case Kind::OggFlac: return readWhole<TagLib::Ogg::FLAC::File>(&stream);
    case Kind::Mp4: return readWhole<TagLib::MP4::File>(&stream);
    case Kind::Asf: {
      TagLib::ASF::File asf(&stream, true, TagLib::AudioProperties::Fast);
      if (!asf.isValid()) return {};
      Reading reading{true, fieldsOf(asf.properties()), lengthOf(asf)};
      // Several artists are kept as repeated "WM/ARTISTS" attributes beside the one author text.
      const TagLib::ASF::AttributeListMap &attributes = asf.tag()->attributeListMap();
      if (const auto it = attributes.find("WM/ARTISTS"); it != attributes.end()) {
        QStringList values;
        for (const TagLib::ASF::Attribute &attribute : it->second) values.append(fromTag(attribute.toString()));
        if (const QStringList artists = cleanValues(values); !artists.isEmpty())
          SongDetails::setValues(artists, &reading.fields.artist, &reading.fields.artists);
      }
      return reading;
    }
    case Kind::Wav: {
      TagLib::RIFF::WAV::File wav(&stream, true, TagLib::AudioProperties::Fast);
      if (!wav.isValid()) return {};
      Reading reading{true, {}, lengthOf(wav)};
      if (wav.hasID3v2Tag()) reading.fields = fieldsOf(wav.ID3v2Tag());
      if (wav.hasInfoTag()) fill(reading.fields, fieldsOf(wav.InfoTag()));
      return reading;
    }
    case Kind::Aiff: {
      TagLib::RIFF::AIFF::File aiff(&stream, true, TagLib::AudioProperties::Fast);
      if (!aiff.isValid()) return {};
      return {true, fieldsOf(aiff.tag()), lengthOf(aiff)};
    }
    default: break;
  }
  // Any other kind (Speex, Musepack, WavPack, Monkey's Audio, ...): the tag library's own way.
  TagLib::FileRef any(name.constData(), true, TagLib::AudioProperties::Fast);
  if (any.isNull() || !any.tag()) return {};
  return {true, fieldsOf(any.file()->properties()), lengthOf(*any.file())};
}

}  // namespace

std::optional<SongDetails> read(const QString &path, qint64 size, qint64 modifiedMs) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray name = QFile::encodeName(path);
  const Layout layout = layoutOf(file);
  const LargeRead place(metadataBytes(file, layout) > kLargeMetadata);
  Reading reading;
  switch (layout.kind) {
    case Kind::Mpeg:
    case Kind::Adts: reading = readMpeg(name, file, layout); break;
    case Kind::Flac: reading = readFlac(name, file, layout); break;
    default: reading = readOther(name, layout.kind); break;
  }
  if (!reading.valid) return std::nullopt;
  if (layout.kind == Kind::OggVorbis || layout.kind == Kind::OggOpus || layout.kind == Kind::OggFlac)
    if (const qint64 fromStream = oggLengthMs(path); fromStream > 0) reading.lengthMs = fromStream;
  SongDetails details = std::move(reading.fields);
  details.lengthMs = std::max<qint64>(0, reading.lengthMs);
  details.fileSize = size;
  details.modifiedMs = modifiedMs;
  return details;
}

// --- lengths from the stream ---

namespace {

// Frames counted in full; a longer stream is scaled from them.
constexpr qint64 kMostCountedFrames = 60000;

}  // namespace

qint64 adtsLengthMs(const QString &path, qint64 offset) {
  static constexpr std::array<int, 13> kRates = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                                 22050, 16000, 12000, 11025, 8000,  7350};
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return 0;
  const qint64 size = file.size();
  qint64 position = offset, samples = 0, frames = 0;
  int rate = 0;
  while (frames < kMostCountedFrames && position + 7 <= size) {
    const QByteArray header = bytesAt(file, position, 7);
    if (header.size() < 7 || uchar(header[0]) != 0xff || (uchar(header[1]) & 0xf6) != 0xf0) break;
    const int rateIndex = (uchar(header[2]) >> 2) & 0x0f;
    const qint64 length = (qint64(uchar(header[3]) & 0x03) << 11) | (qint64(uchar(header[4])) << 3) | (uchar(header[5]) >> 5);
    if (rateIndex >= int(kRates.size()) || length < 7) break;
    if (rate == 0) rate = kRates[size_t(rateIndex)];
    samples += 1024 * ((uchar(header[6]) & 0x03) + 1);
    position += length;
    ++frames;
  }
  if (frames == 0 || rate == 0) return 0;
  if (frames == kMostCountedFrames && position < size)
    samples = qint64(double(samples) * double(size - offset) / double(position - offset));
  return samples * 1000 / rate;
}

namespace {


// The stream's last page with a granule position, from the file's last 70 KB (more than the
// largest page).
std::optional<OggPage> lastPage(QFile &file, quint32 serial) {
  const qint64 from = std::max<qint64>(0, file.size() - 70 * 1024);
  const QByteArray tail = bytesAt(file, from, file.size() - from);
  for (qsizetype i = tail.lastIndexOf("OggS"); i >= 0; i = i > 0 ? tail.lastIndexOf("OggS", i - 1) : -1) {
    const std::optional<OggPage> page = pageOf(tail.mid(i, 27 + 255), from + i);
    if (page && page->serial == serial && page->granule >= 0 && page->bodyOffset + page->bodySize <= file.size())
      return page;
  }
  return std::nullopt;
}

// Bits of a Vorbis packet, least significant first.
struct VorbisBits {
  const QByteArray &bytes;
  int bit(qint64 i) const { return (uchar(bytes[qsizetype(i >> 3)]) >> (i & 7)) & 1; }
  int value(qint64 from, int width) const {
    int v = 0;
    for (int j = 0; j < width; ++j) v |= bit(from + j) << j;
    return v;
  }
};

// The block flag of each mode of a Vorbis setup header, read from its end (the modes come last,
// before the framing bit; what comes before them is not needed).
QList<bool> vorbisModes(const QByteArray &setup) {
  qsizetype last = setup.size() - 1;
  while (last >= 0 && setup[last] == '\0') --last;
  if (last < 8) return {};
  int high = 7;
  while (high > 0 && !((uchar(setup[last]) >> high) & 1)) --high;
  const qint64 framing = qint64(last) * 8 + high;
  const VorbisBits bits{setup};
  int count = 0;
  for (int k = 1; k <= 64; ++k) {
    const qint64 first = framing - 41 * qint64(k);
    if (first - 6 < 7 * 8) break;
    if (bits.value(first + 1, 16) != 0 || bits.value(first + 17, 16) != 0) break;
    if (bits.value(first - 6, 6) == k - 1) count = k;
  }
  QList<bool> modes;
  for (int j = 0; j < count; ++j) modes.append(bits.bit(framing - 41 * qint64(count) + 41 * j));
  return modes;
}

// How far into the stream the pages before the first audio page are looked for.
constexpr int kMostHeaderPages = 4096;

// The granule position where a Vorbis stream starts: its first audio page's granule less the
// samples its packets give; 0 when that cannot be told.
qint64 vorbisStart(QFile &file, quint32 serial, int shortBlock, int longBlock) {
  qint64 offset = 0;
  int packet = 0;  // the packet the next segment belongs to
  QByteArray setup;
  for (int pages = 0; pages < kMostHeaderPages; ++pages) {
    const std::optional<OggPage> page = pageAt(file, offset);
    if (!page) return 0;
    offset = page->bodyOffset + page->bodySize;
    if (page->serial != serial) continue;
    if (packet >= 3) {  // the first audio page
      const QByteArray body = bytesAt(file, page->bodyOffset, page->bodySize);
      const QList<bool> modes = vorbisModes(setup);
      if (modes.isEmpty() || body.size() != page->bodySize) return 0;
      int modeBits = 0;
      while ((1 << modeBits) < modes.size()) ++modeBits;
      qint64 samples = 0, at = 0, packetStart = 0;
      int previous = 0;
      for (const int lace : page->laces) {
        at += lace;
        if (lace == 255) continue;  // the packet goes on
        if (at > packetStart) {
          const uchar first = uchar(body[qsizetype(packetStart)]);
          const int mode = (first >> 1) & ((1 << modeBits) - 1);
          if (!(first & 1) && mode < modes.size()) {
            const int block = modes[mode] ? longBlock : shortBlock;
            if (previous) samples += previous / 4 + block / 4;
            previous = block;
          }
        }
        packetStart = at;
      }
      return std::max<qint64>(0, page->granule - samples);
    }
    qint64 at = page->bodyOffset;
    for (const int lace : page->laces) {
      if (packet == 2 && setup.size() < kLargestWholeTag) setup += bytesAt(file, at, lace);
      at += lace;
      if (lace < 255) ++packet;
    }
  }
  return 0;
}

}  // namespace

qint64 oggLengthMs(const QString &path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return 0;
  const std::optional<OggPage> first = pageAt(file, 0);
  if (!first || first->laces.isEmpty()) return 0;
  const QByteArray ident = bytesAt(file, first->bodyOffset, std::min<qint64>(first->bodySize, 64));
  const std::optional<OggPage> last = lastPage(file, first->serial);
  if (!last) return 0;
  qint64 rate = 0, start = 0;
  if (ident.startsWith("\x01vorbis") && ident.size() >= 30) {
    rate = littleEndian(ident.constData() + 12, 4);
    const int shortBlock = 1 << (uchar(ident[28]) & 0x0f), longBlock = 1 << (uchar(ident[28]) >> 4);
    start = vorbisStart(file, first->serial, shortBlock, longBlock);
  } else if (ident.startsWith("OpusHead") && ident.size() >= 12) {
    rate = 48000;
    start = littleEndian(ident.constData() + 10, 2);
  } else if (ident.startsWith("\x7f" "FLAC") && ident.size() >= 30) {
    rate = (qint64(uchar(ident[27])) << 12) | (qint64(uchar(ident[28])) << 4) | (uchar(ident[29]) >> 4);
  }
  if (rate <= 0 || last->granule <= start) return 0;
  return (last->granule - start) * 1000 / rate;
}

}  // namespace TagReader
