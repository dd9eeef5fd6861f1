#include "services/tag_reader.h"

#include <QFile>

#include <taglib/audioproperties.h>
#include <taglib/fileref.h>
#include <taglib/tag.h>
#include <taglib/tpropertymap.h>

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

int leadingNumber(const QString &text) {
  const QString trimmed = text.trimmed();
  qsizetype end = 0;
  while (end < trimmed.size() && end < 9 && trimmed.at(end).isDigit() && trimmed.at(end).unicode() < 128) ++end;
  return end > 0 ? trimmed.left(end).toInt() : 0;
}

namespace {

QString fromTag(const TagLib::String &text) {
  // The tag's text as UTF-8 (invalid sequences become replacement characters, removed below).
  const std::string utf8 = text.to8Bit(true);
  return cleanText(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
}

QString firstProperty(const TagLib::PropertyMap &properties, const char *name) {
  const auto it = properties.find(name);
  if (it == properties.end() || it->second.isEmpty()) return {};
  return fromTag(it->second.front());
}

}  // namespace

std::optional<SongDetails> read(const QString &path, qint64 size, qint64 modifiedMs) {
  const QByteArray name = QFile::encodeName(path);
  TagLib::FileRef file(name.constData(), true, TagLib::AudioProperties::Fast);
  if (file.isNull() || !file.tag()) return std::nullopt;
  const TagLib::Tag *tag = file.tag();
  SongDetails details;
  details.title = fromTag(tag->title());
  details.artist = fromTag(tag->artist());
  details.album = fromTag(tag->album());
  details.track = tag->track() <= 100000 ? int(tag->track()) : 0;
  details.year = tag->year() <= 9999 ? int(tag->year()) : 0;
  const TagLib::PropertyMap properties = file.file()->properties();
  details.albumArtist = firstProperty(properties, "ALBUMARTIST");
  details.disc = std::min(leadingNumber(firstProperty(properties, "DISCNUMBER")), 100000);
  if (const TagLib::AudioProperties *audio = file.audioProperties())
    details.lengthMs = std::max(0, audio->lengthInMilliseconds());
  details.fileSize = size;
  details.modifiedMs = modifiedMs;
  return details;
}

}  // namespace TagReader
