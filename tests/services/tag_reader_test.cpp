/*
 * Checks the tag reader against audio files whose tags are known exactly. Helpers build ID3v1,
 * ID3v2, APE and FLAC comment bytes by hand or let TagLib tag a generated tone. The files go into
 * the fixtures' folder, and most tests read them back through readTags and compare the resulting
 * SongDetails. Other tests call the value cleaning and ADTS length functions directly, check the
 * stored JSON form, or run a folder sync. The last test reads very large tags in parallel and
 * compares the memory of the process before, during and after.
 */
#include "foundation/workers.h"
#include "models/json_form.h"
#include "models/local_song.h"
#include "services/download_service.h"
#include "services/tag_reader.h"
#include "support/audio_fixtures.h"
#include "support/library_env.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QtConcurrent>

#include <taglib/asffile.h>
#include <taglib/fileref.h>
#include <taglib/mpegfile.h>
#include <taglib/tpropertymap.h>
#include <taglib/wavfile.h>

using TestSupport::await;
using TestSupport::LibraryEnv;

namespace {

// --- tags made byte by byte ---

QByteArray syncSafe(quint32 value) {
  QByteArray bytes(4, '\0');
  // Seven bits go into each byte, last byte first, so the top bit of each stays clear and a size
  // can't look like an MPEG sync. 300 = 2 * 128 + 44 becomes 00 00 02 2C. Only the low 28 bits of
  // the value are kept.
  for (int i = 3; i >= 0; --i, value >>= 7) bytes[i] = char(value & 0x7f);
  return bytes;
}

// Writes the low `count` bytes of the value, most significant first: 300 in three bytes is 00 01
// 2C. Higher bits are dropped, so the caller picks a count that holds the value.
QByteArray bigEndian(quint32 value, int count) {
  QByteArray bytes(count, '\0');
  for (int i = count - 1; i >= 0; --i, value >>= 8) bytes[i] = char(value & 0xff);
  return bytes;
}

// Least significant byte first, as APE items, FLAC comment blocks and the Ogg checksum field store
// their numbers: 300 becomes 2C 01 00 00.
QByteArray littleEndian(quint32 value) {
  QByteArray bytes(4, '\0');
  for (int i = 0; i < 4; ++i, value >>= 8) bytes[i] = char(value & 0xff);
  return bytes;
}

// A frame before its size is known: id3v2 adds the size and flags when it writes the tag. The id
// has three letters for version 2.2 and four for the later ones.
struct Frame {
  QByteArray id;
  QByteArray body;  // the encoding byte first
};

// A text frame: Latin-1 for versions 2.2 and 2.3, UTF-8 for 2.4; several values NUL-separated.
Frame text(const QByteArray &id, const QString &value) {
  // The length of the id picks the encoding: four letters give UTF-8 (encoding byte 3), three give
  // Latin-1 (encoding byte 0). A value holding U+00FF is written as Latin-1 in either case,
  // because UTF-8 never contains the byte 0xFF that the unsynchronised row needs.
  const bool utf8 = id.size() == 4 && !value.contains(QChar(0xff));
  return {id, (utf8 ? QByteArray("\x03") : QByteArray(1, '\0')) + (utf8 ? value.toUtf8() : value.toLatin1())};
}

// Values below 0x100 are the bits of the header's flag byte. PlainSizes lies above that byte, so
// it changes how the frame sizes are written but leaves no mark in the header.
enum TagFlags { Plain = 0, Unsynchronised = 0x80, ExtendedHeader = 0x40, Footer = 0x10, PlainSizes = 0x100 };

// An ID3v2 tag of version 2.`major` holding `frames`.
QByteArray id3v2(int major, const QList<Frame> &frames, int flags = Plain) {
  QByteArray body;
  // The two versions count this header differently: in 2.4 the size of 6 includes its own four
  // bytes, so 6 bytes are written; in 2.3 it leaves them out, so 10 are written.
  if (flags & ExtendedHeader)
    body += major == 4 ? syncSafe(6) + QByteArray("\x01\x00", 2) : bigEndian(6, 4) + QByteArray(6, '\0');
  for (const Frame &frame : frames) {
    body += frame.id;
    // Version 2.2 has three-byte sizes and no frame flags; later versions have four-byte sizes
    // followed by two flag bytes.
    if (major == 2) {
      body += bigEndian(quint32(frame.body.size()), 3);
    } else {
      // The two forms are equal up to 127 and part from 128 on. A body of 311 bytes is 00 00 02 37
      // sync-safe and 00 00 01 37 plain; the plain form read as sync-safe would give 183.
      body += major == 4 && !(flags & PlainSizes) ? syncSafe(quint32(frame.body.size()))
                                                   : bigEndian(quint32(frame.body.size()), 4);
      body += QByteArray(2, '\0');
    }
    body += frame.body;
  }
  // Done over the finished body, so the frame sizes written above count the bytes before any zero
  // is put in, while the tag size taken below counts them after.
  if (flags & Unsynchronised) {
    QByteArray unsynchronised;
    for (qsizetype i = 0; i < body.size(); ++i) {
      unsynchronised += body[i];
      // A zero goes after an 0xFF that ends the body or is followed by a zero or by a byte from
      // 0xE0 up. FF FF 20 becomes FF 00 FF 20: the second FF needs none, as 0x20 can't complete a
      // sync.
      if (uchar(body[i]) == 0xff && (i + 1 == body.size() || uchar(body[i + 1]) >= 0xe0 || body[i + 1] == '\0'))
        unsynchronised += '\0';
    }
    body = unsynchronised;
  }
  // A tag with a footer may have no padding. Otherwise the 64 zeros count towards the tag size,
  // and a reader must take them as the end of the frames.
  if (!(flags & Footer)) body += QByteArray(64, '\0');  // padding
  // The size covers the body alone, without the ten bytes of the header or of the footer. Header
  // and footer share these five bytes, so they can't disagree.
  const QByteArray sizeAndFlags = QByteArray(1, char(flags & 0xff)) + syncSafe(quint32(body.size()));
  QByteArray tag = "ID3" + QByteArray(1, char(major)) + QByteArray(1, '\0') + sizeAndFlags + body;
  // The footer repeats the header under a reversed mark, which lets a reader coming from the end
  // of the file find where the tag starts.
  if (flags & Footer) tag += "3DI" + QByteArray(1, char(major)) + QByteArray(1, '\0') + sizeAndFlags;
  return tag;
}

// The tag must be exactly 128 bytes, as readers look for it at that distance from the end: 3 + 30
// + 30 + 30 + 4 + 30 + 1. Each field is cut or filled with NULs to its width; the last byte, 0xFF,
// stands for no genre.
QByteArray id3v1(const QByteArray &title, const QByteArray &artist, const QByteArray &album, const QByteArray &year) {
  const auto field = [](const QByteArray &value, int size) { return value.left(size).leftJustified(size, '\0'); };
  return "TAG" + field(title, 30) + field(artist, 30) + field(album, 30) + field(year, 4) + field({}, 30) + '\xff';
}

// Writes the items and a 32-byte footer, with no header. The size in the footer counts the items
// and the footer itself, hence the + 32; a reader steps back by it to reach the first item. Only
// the key is NUL-terminated, as the value has its length in front.
QByteArray apeTag(const QList<std::pair<QByteArray, QByteArray>> &items) {
  QByteArray body;
  for (const auto &[key, value] : items) body += littleEndian(quint32(value.size())) + littleEndian(0) + key + '\0' + value;
  return body + "APETAGEX" + littleEndian(2000) + littleEndian(quint32(body.size() + 32)) +
         littleEndian(quint32(items.size())) + littleEndian(0) + QByteArray(8, '\0');
}

// A FLAC file of `flac` with its metadata replaced by its stream information and a comment
// block of `comments` ("KEY=value").
QByteArray flacWithComments(const QByteArray &flac, const QList<QByteArray> &comments) {
  // Anything but FLAC, such as the empty bytes of a tone that couldn't be read, gives an empty
  // result.
  if (!flac.startsWith("fLaC")) return {};
  qsizetype at = 4;
  QByteArray streamInfo;
  // Walks the metadata blocks: one byte with the type and, in its top bit, the mark of the last
  // block, then three bytes of length. After the loop `at` is at the first audio frame, which is
  // copied from there unchanged.
  for (bool last = false; !last && at + 4 <= flac.size();) {
    last = uchar(flac[at]) & 0x80;
    const qsizetype length = (uchar(flac[at + 1]) << 16) | (uchar(flac[at + 2]) << 8) | uchar(flac[at + 3]);
    if ((uchar(flac[at]) & 0x7f) == 0) streamInfo = flac.mid(at + 4, length);
    at += 4 + length;
  }
  // The block starts with a vendor text, here the four letters "test", and the number of comments;
  // each comment then has its length in front.
  QByteArray block = littleEndian(4) + "test" + littleEndian(quint32(comments.size()));
  for (const QByteArray &comment : comments) block += littleEndian(quint32(comment.size())) + comment;
  // Stream information must be the first block. 0x84 is type 4, a comment block, with the top bit
  // set because no other block follows; without that bit a reader would take the audio for
  // metadata.
  return "fLaC" + QByteArray(1, '\0') + bigEndian(quint32(streamInfo.size()), 3) + streamInfo + QByteArray(1, char(0x84)) +
         bigEndian(quint32(block.size()), 3) + block + flac.mid(at);
}

QByteArray bytesOf(const QString &path) {
  // A file that can't be opened gives the same empty bytes as an empty one, so callers that care
  // check the path or the size.
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A tone of the format (made once per run), as its bytes.
QByteArray audio(const QString &extension, double seconds = 1.0) {
  // The length is part of the name, so tones of one and two seconds are asked for as "reader-1"
  // and "reader-2" and are not mixed up.
  return bytesOf(AudioFixtures::tone(extension, seconds, QStringLiteral("reader-%1").arg(seconds)));
}

QString writeFile(const QString &name, const QByteArray &bytes) {
  const QString path = QDir(AudioFixtures::folder()).filePath(name);
  TestSupport::writeFile(path, bytes);
  return path;
}

std::optional<SongDetails> readTags(const QString &path) {
  // Takes the size and modification time from the file as it is now. Being a plain function of the
  // path, it can also be handed to QtConcurrent::mapped.
  const QFileInfo info(path);
  return TagReader::read(path, info.size(), info.lastModified().toMSecsSinceEpoch());
}

// Goes through UTF-8 with the encoding named, so that letters outside Latin-1, as in "Ayşe", reach
// the tag intact.
TagLib::String tagText(const QString &text) { return TagLib::String(text.toStdString(), TagLib::String::UTF8); }

TagLib::StringList tagTexts(const QStringList &texts) {
  TagLib::StringList list;
  for (const QString &text : texts) list.append(tagText(text));
  return list;
}

// A tone of the format tagged through the format's own tag with `properties`, copied to
// `name`; empty when it could not be written.
QString taggedTone(const QString &extension, const QString &name,
                   const QList<std::pair<const char *, QStringList>> &properties) {
  // FileRef goes by the extension, so the file is tagged under its true one and gets the wanted
  // name only at the end: "tagging-vorbis.mp3.ogg" becomes "vorbis.mp3".
  const QString path = writeFile(QStringLiteral("tagging-%1.%2").arg(name, extension), audio(extension));
  {
    // Kept in a variable because FileRef is given a pointer into it. The enclosing block ends the
    // FileRef, and with it the open file, before the rename.
    const QByteArray file = QFile::encodeName(path);
    TagLib::FileRef ref(file.constData());
    if (ref.isNull()) return {};
    TagLib::PropertyMap map;
    for (const auto &[key, values] : properties) map.replace(key, tagTexts(values));
    if (auto *wav = dynamic_cast<TagLib::RIFF::WAV::File *>(ref.file())) {  // the ID3v2 chunk alone
      wav->ID3v2Tag()->setProperties(map);
      if (!wav->save(TagLib::RIFF::WAV::File::ID3v2)) return {};
    } else if (auto *asf = dynamic_cast<TagLib::ASF::File *>(ref.file())) {
      // As taggers write several artists there: one author text, the values as attributes.
      // (The tag library writes repeated attributes last first: they are given reversed.)
      TagLib::PropertyMap reversed;
      for (const auto &[key, values] : properties) reversed.replace(key, tagTexts({values.crbegin(), values.crend()}));
      asf->setProperties(reversed);
      for (const auto &[key, values] : properties) {
        // The keys are C strings, so == would compare addresses. For the artist, the joined author
        // text is set after setProperties, so that it's the one that stays, and the single values
        // are added last first like the rest.
        if (qstrcmp(key, "ARTIST") != 0) continue;
        asf->tag()->setArtist(tagText(values.join(QStringLiteral("; "))));
        for (auto artist = values.crbegin(); artist != values.crend(); ++artist)
          asf->tag()->addAttribute("WM/ARTISTS", tagText(*artist));
      }
      if (!asf->save()) return {};
    } else {
      ref.file()->setProperties(map);
      if (!ref.save()) return {};
    }
  }
  const QString named = QDir(AudioFixtures::folder()).filePath(name);
  // QFile::rename doesn't replace an existing file, so one left under this name has to go first.
  QFile::remove(named);
  return QFile::rename(path, named) ? named : QString();
}

qint64 statusKb(const char *field) {
  // Finds a line such as "VmRSS:    12345 kB" and returns 12345. Gives -1 where the file can't be
  // opened or has no such field, which the caller must rule out before it compares.
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray &line : status.readAll().split('\n'))
    if (line.startsWith(field)) return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').value(0).toLongLong();
  return -1;
}

// The Ogg page checksum (polynomial 0x04c11db7, not reflected, starting at 0).
quint32 oggCrc(const QByteArray &page) {
  quint32 crc = 0;
  for (const char byte : page) {
    // Each byte enters at the top of the register and is shifted out leftwards, highest bit first.
    // The caller must have set the page's own checksum field to zero.
    crc ^= quint32(uchar(byte)) << 24;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04c11db7u : crc << 1;
  }
  return crc;
}

// The Ogg stream with `shift` added to the granule position of every audio page: as a stream
// cut out of a longer one (a recording of a broadcast) starts.
QByteArray shiftedGranules(QByteArray ogg, qint64 shift) {
  for (qsizetype at = ogg.indexOf("OggS"); at >= 0 && at + 27 <= ogg.size(); at = ogg.indexOf("OggS", at + 1)) {
    const int segments = uchar(ogg[at + 26]);
    // A page is a 27-byte header, a table with one byte for each segment, and the segments, whose
    // lengths are the bytes of that table.
    qsizetype length = 27 + segments;
    for (int i = 0; i < segments; ++i) length += uchar(ogg[at + 27 + i]);
    qint64 granule = 0;
    // The granule position is a signed little-endian number in bytes 6 to 13, so it's gathered
    // from the highest byte down.
    for (int i = 13; i >= 6; --i) granule = (granule << 8) | uchar(ogg[at + i]);
    // Leaves out pages at 0, such as those of the codec headers, and at -1, which marks a page
    // where no packet ends. Shifting either would change its meaning.
    if (granule > 0) {
      granule += shift;
      for (int i = 6; i < 14; ++i, granule >>= 8) ogg[at + i] = char(granule & 0xff);
      // The checksum is defined over the page with this field zero, so it's cleared first, and
      // only after the new granule is in place; a page with a stale checksum may be rejected by a
      // reader.
      for (int i = 22; i < 26; ++i) ogg[at + i] = '\0';
      const QByteArray crc = littleEndian(oggCrc(ogg.mid(at, length)));
      for (int i = 0; i < 4; ++i) ogg[at + 22 + i] = crc[i];
    }
    // The next search starts at `at` + 1, which is then the first byte after this page. That way
    // an "OggS" within the page's data isn't taken for a page.
    at += length - 1;
  }
  return ogg;
}

// Holds no year on purpose of the checks below: the rows that add the old tag can then show that
// its 1999 fills the gap while its title, artist and album lose.
const QList<Frame> kNewFrames = {text("TIT2", QStringLiteral("New Title")), text("TPE1", QStringLiteral("New Artist")),
                                 text("TALB", QStringLiteral("New Album"))};
const QByteArray kOldTag = id3v1("Old Title", "Old Artist", "Old Album", "1999");

}  // namespace

// Qt Test calls each private slot, with the slot of the same name ending in _data first to fill
// the rows. All rows are made before the first is run, so files written by a _data slot exist side
// by side and need different names.
class TagReaderTest : public QObject {
  Q_OBJECT

 private slots:
  // --- several values ---

  void severalValuesAreKept_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("artists");
    QTest::addColumn<QStringList>("genres");
    const QStringList two{"Artist One", "Artist Two"};
    const QStringList genres{"Rock", "Jazz"};
    const QList<std::pair<const char *, QStringList>> properties{
        {"TITLE", {"Song"}}, {"ARTIST", two}, {"ALBUMARTIST", two}, {"GENRE", genres}};
    for (const char *extension : {"mp3", "flac", "ogg", "opus", "m4a", "wma"})
      QTest::newRow(extension) << taggedTone(QString::fromLatin1(extension), QStringLiteral("several.") + extension, properties)
                               << two << genres;
    const QByteArray mp3 = audio(QStringLiteral("mp3"));
    QTest::newRow("ID3v2.4 values separated by NUL")
        << writeFile(QStringLiteral("nul.mp3"),
                     id3v2(4, {text("TPE1", QStringLiteral("Artist One") + QChar(0) + QStringLiteral("Artist Two")),
                               text("TPE2", QStringLiteral("Artist One") + QChar(0) + QStringLiteral("Artist Two")),
                               text("TCON", QStringLiteral("Rock") + QChar(0) + QStringLiteral("Jazz"))}) +
                         mp3)
        << two << genres;
    // The numbers in brackets are ID3v1 genres, 17 for Rock and 8 for Jazz; the reader has to
    // split the one text and give the names.
    QTest::newRow("ID3v2.3 frames repeated, genres by number")
        << writeFile(QStringLiteral("repeated.mp3"),
                     id3v2(3, {text("TPE1", QStringLiteral("Artist One")), text("TPE1", QStringLiteral("Artist Two")),
                               text("TPE2", QStringLiteral("Artist One")), text("TPE2", QStringLiteral("Artist Two")),
                               text("TCON", QStringLiteral("(17)(8)"))}) +
                         mp3)
        << two << genres;
    // The repeated artist counts once, and with one value left the list stays empty and the text
    // alone holds it.
    QTest::newRow("one value twice") << taggedTone(QStringLiteral("flac"), QStringLiteral("twice.flac"),
                                                   {{"ARTIST", {"Same", "Same"}}, {"ALBUMARTIST", {"Same"}}, {"GENRE", {"Pop"}}})
                                     << QStringList{"Same"} << QStringList{"Pop"};
  }

  // Each value is kept; the text shown joins them with ", ".
  void severalValuesAreKept() {
    QFETCH(QString, path);
    QFETCH(QStringList, artists);
    QFETCH(QStringList, genres);
    // An empty path means that the tone couldn't be tagged, which would otherwise look like a
    // failure to read.
    QVERIFY(!path.isEmpty());
    const std::optional<SongDetails> details = readTags(path);
    QVERIFY(details);
    QCOMPARE(details->artist, artists.join(QStringLiteral(", ")));
    // The list is filled only for two or more values; a single one is found in the text alone.
    QCOMPARE(details->artists, artists.size() > 1 ? artists : QStringList());
    QCOMPARE(details->albumArtist, artists.join(QStringLiteral(", ")));
    QCOMPARE(details->albumArtists, artists.size() > 1 ? artists : QStringList());
    QCOMPARE(details->genre, genres.join(QStringLiteral(", ")));
    QCOMPARE(details->genres, genres.size() > 1 ? genres : QStringList());
  }

  void cleanValues_data() {
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QStringList>("expected");
    // Values are trimmed before they're compared: " " becomes empty and is dropped, "B\t" becomes
    // "B", and the second "A" goes as a repeat. The order of the first appearances stays.
    QTest::newRow("empty and repeated dropped") << QStringList{"A", "", " ", "A", "B\t"} << QStringList{"A", "B"};
    QStringList many;
    for (int i = 0; i < 40; ++i) many.append(QString::number(i));
    QTest::newRow("at most the most values") << many << many.mid(0, int(TagReader::kMostValues));
    // Two halves and the ", " between them exceed the limit by one or two characters, so the
    // second is dropped. "z" is dropped too though it would fit: nothing is taken after the first
    // value that doesn't fit.
    const QString half(TagReader::kLongestText / 2, u'x');
    QTest::newRow("only what fits joined") << QStringList{half, QString(half).replace(u'x', u'y'), QStringLiteral("z")}
                                           << QStringList{half};
    // A first value that is too long is cut to the limit instead of being dropped, so the field
    // doesn't end up empty.
    QTest::newRow("one long value cut") << QStringList{QString(100000, u'x')}
                                        << QStringList{QString(TagReader::kLongestText, u'x')};
  }

  void cleanValues() {
    QFETCH(QStringList, values);
    QFETCH(QStringList, expected);
    const QStringList clean = TagReader::cleanValues(values);
    QCOMPARE(clean, expected);
    // The limit holds for the joined text, separators included, not for each value.
    QVERIFY(clean.join(QStringLiteral(", ")).size() <= TagReader::kLongestText);
  }

  // The joined text is what an older reader of the entry shows; the values are kept beside it
  // and read back. A list that no longer agrees with its text (the text edited by an older
  // version) gives way to the text.
  void severalValuesInTheStoredForm() {
    SongDetails details;
    details.title = QStringLiteral("Song");
    // Sets text and list together so that they agree. Two values fill both; the single "Rock"
    // below sets the text only, which is why the expected JSON has no "genres".
    SongDetails::setValues({"One", "Two"}, &details.artist, &details.artists);
    SongDetails::setValues({"Rock"}, &details.genre, &details.genres);
    details.fileSize = 10;
    details.modifiedMs = 5;
    const QString stored = JsonForm::serialize(details.toJson());
    // Compared as text, so the order of the keys counts, and fields without a value, such as album
    // and year, must be left out.
    QCOMPARE(stored, QStringLiteral(R"({"title":"Song","artist":"One, Two","artists":["One","Two"],"genre":"Rock",)"
                                    R"("size":10,"modified":5})"));
    QCOMPARE(SongDetails::fromJson(JsonForm::parse(stored)), details);

    // The stored form is placed under "tags" in a song entry. The artist shown must come from
    // there and not from the entry's own "Cihaz".
    const LocalSong song = LocalSong::fromJson(JsonForm::decodeObject(
        QStringLiteral(R"({"id":"local_1","title":"a","artist":"Cihaz","album":"","path":"/m/a.flac","tags":)") + stored +
        u'}'));
    QCOMPARE(song.showingDetails().artist(), QStringLiteral("One, Two"));

    const std::optional<SongDetails> older = SongDetails::fromJson(
        JsonForm::parse(QStringLiteral(R"({"artist":"One, Two","size":10,"modified":5})")));
    QCOMPARE(older->artist, QStringLiteral("One, Two"));
    QVERIFY(older->artists.isEmpty());
    // "Three" isn't "One, Two" joined, so the artist list is dropped. The genres have no text at
    // all to agree with, and one of them isn't even a string, so they go as well.
    const std::optional<SongDetails> edited = SongDetails::fromJson(
        JsonForm::parse(QStringLiteral(R"({"artist":"Three","artists":["One","Two"],"genres":[1,"x"]})")));
    QCOMPARE(edited->artist, QStringLiteral("Three"));
    QVERIFY(edited->artists.isEmpty());
    QVERIFY(edited->genres.isEmpty());
  }

  // Through the folder sync: the row shows the joined artists, the entry keeps the values.
  void syncShowsSeveralArtists() {
    LibraryEnv env;
    DownloadService downloads(env.settings);
    const QString tagged = taggedTone(QStringLiteral("flac"), QStringLiteral("duet.flac"),
                                      {{"TITLE", {"Duet"}}, {"ARTIST", {"Ayşe", "Can"}}});
    QVERIFY(!tagged.isEmpty());
    // QFile::copy doesn't create folders, so the music folder has to exist first.
    QDir().mkpath(env.musicDir());
    QVERIFY(QFile::copy(tagged, env.musicDir() + QStringLiteral("/duet.flac")));
    // Awaited before the scan, so that the scan already runs with the setting on.
    await(env.settings.setSongDetailsFromTags(true));
    await(downloads.scanFolder());
    const LocalSong song = await(env.settings.getLocalSongs()).value(0);
    QCOMPARE(song.title(), QStringLiteral("Duet"));
    QCOMPARE(song.artist(), QStringLiteral("Ayşe, Can"));
    QCOMPARE(song.details()->artists, QStringList({"Ayşe", "Can"}));
  }

  // --- which tag wins ---

  void newestTagWins_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("album");
    QTest::addColumn<int>("year");
    const QByteArray mp3 = audio(QStringLiteral("mp3"));
    QTest::newRow("ID3v2.3 and ID3v1") << id3v2(3, kNewFrames) + mp3 + kOldTag << "New Album" << 1999;
    QTest::newRow("ID3v2.4 and ID3v1") << id3v2(4, kNewFrames) + mp3 + kOldTag << "New Album" << 1999;
    QTest::newRow("ID3v2.2 and ID3v1")
        << id3v2(2, {text("TT2", QStringLiteral("New Title")), text("TP1", QStringLiteral("New Artist")),
                     text("TAL", QStringLiteral("New Album"))}) +
               mp3 + kOldTag
        << "New Album" << 1999;
    QTest::newRow("APE and ID3v1")
        << mp3 + apeTag({{"Title", "New Title"}, {"Artist", "New Artist"}, {"Album", "New Album"}}) + kOldTag
        << "New Album" << 1999;
    QTest::newRow("ID3v2.3 at the end, before ID3v1") << mp3 + id3v2(3, kNewFrames) + kOldTag << "New Album" << 1999;
    QTest::newRow("ID3v2.4 at the end with a footer")
        << mp3 + id3v2(4, kNewFrames, Footer) + kOldTag << "New Album" << 1999;
    QTest::newRow("ID3v2.3 behind leading junk") << QByteArray(3000, 'j') + id3v2(3, kNewFrames) + mp3 + kOldTag
                                                 << "New Album" << 1999;
    // The empty tag is still 74 bytes, ten of header and 64 of padding. The reader must step over
    // it and go on to the tag behind it.
    QTest::newRow("ID3v2.4 behind an empty tag") << id3v2(3, {}) + id3v2(4, kNewFrames) + mp3 + kOldTag << "New Album"
                                                 << 1999;
    // The second tag has an album and a year: "Older" must lose to the album of the first, while
    // 2001 is taken because the first has no year.
    QTest::newRow("ID3v2.4 before an older ID3v2.3")
        << id3v2(4, kNewFrames) + id3v2(3, {text("TALB", QStringLiteral("Older")), text("TYER", QStringLiteral("2001"))}) +
               mp3
        << "New Album" << 2001;
    QTest::newRow("ID3v2.4 with an extended header") << id3v2(4, kNewFrames, ExtendedHeader) + mp3 + kOldTag
                                                     << "New Album" << 1999;
    QTest::newRow("ID3v2.3 with an extended header") << id3v2(3, kNewFrames, ExtendedHeader) + mp3 + kOldTag
                                                     << "New Album" << 1999;
    // The two U+00FF become the bytes FF FF, which get a zero put between them. A reader that left
    // it in would return a different album.
    const QString album = QStringLiteral("New ") + QString(2, QChar(0xff)) + QStringLiteral(" Album");
    QTest::newRow("ID3v2.3 unsynchronised")
        << id3v2(3, {kNewFrames[0], kNewFrames[1], text("TALB", album)}, Unsynchronised) + mp3 + kOldTag << album << 1999;
    // Makes the album frame longer than 127 bytes, where plain and sync-safe sizes differ. With
    // the wrong reading the date frame behind it would be missed, and there is no ID3v1 tag here
    // to supply a year.
    const QString longAlbum = QStringLiteral("New Album ") + QString(300, u'a');
    QTest::newRow("ID3v2.4 with plain frame sizes")
        << id3v2(4, {kNewFrames[0], kNewFrames[1], text("TALB", longAlbum), text("TDRC", QStringLiteral("2005"))},
                 PlainSizes) +
               mp3
        << longAlbum << 2005;
  }

  // Each field comes from the newest tag that has it; the older only fills what it lacks.
  void newestTagWins() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, album);
    QFETCH(int, year);
    // Each row overwrites the same file, which works because the rows carry bytes and not paths.
    const std::optional<SongDetails> details = readTags(writeFile(QStringLiteral("tags.mp3"), bytes));
    QVERIFY(details);
    QCOMPARE(details->title, QStringLiteral("New Title"));
    QCOMPARE(details->artist, QStringLiteral("New Artist"));
    QCOMPARE(details->album, album);
    QCOMPARE(details->year, year);
    // The one-second tone is longer as MP3 because whole frames are written: 40 frames of 1152
    // samples at 44.1 kHz last 1045 ms. A frame is about 26 ms, so two more or fewer still pass.
    QVERIFY2(qAbs(details->lengthMs - 1045) < 60, qPrintable(QString::number(details->lengthMs)));
  }

  // --- the kind of file ---

  void kindToldByContent_data() {
    QTest::addColumn<QString>("path");
    const QList<std::pair<const char *, QStringList>> tags{{"TITLE", {"New Title"}}, {"ALBUM", {"New Album"}}};
    QTest::newRow("Ogg Vorbis named .mp3") << taggedTone(QStringLiteral("ogg"), QStringLiteral("vorbis.mp3"), tags);
    QTest::newRow("MP4 named .mp3") << taggedTone(QStringLiteral("m4a"), QStringLiteral("mp4.mp3"), tags);
    QTest::newRow("FLAC named .m4a") << taggedTone(QStringLiteral("flac"), QStringLiteral("flac.m4a"), tags);
    QTest::newRow("Opus named .ogg") << taggedTone(QStringLiteral("opus"), QStringLiteral("opus.ogg"), tags);
    QTest::newRow("ASF named .mp3") << taggedTone(QStringLiteral("wma"), QStringLiteral("asf.mp3"), tags);
    QTest::newRow("MP3 named .M4A") << taggedTone(QStringLiteral("mp3"), QStringLiteral("mp3.M4A"), tags);
    QTest::newRow("upper-case .FLAC") << taggedTone(QStringLiteral("flac"), QStringLiteral("upper.FLAC"), tags);
    QTest::newRow("MP4 of brand 'qt  ' named .mov") << [&] {
      QByteArray bytes = bytesOf(taggedTone(QStringLiteral("m4a"), QStringLiteral("brand.m4a"), tags));
      // The first box has its size in bytes 0 to 3, "ftyp" in 4 to 7 and the brand in 8 to 11. The
      // new brand is as long as the old, so no offset in the file moves.
      if (bytes.mid(4, 4) == "ftyp") bytes.replace(8, 4, "qt  ");
      return writeFile(QStringLiteral("brand.mov"), bytes);
    }();
    QTest::newRow("WAV with an ID3 chunk") << taggedTone(QStringLiteral("wav"), QStringLiteral("chunk.wav"), tags);
    QTest::newRow("WAV with a lower-case id3 chunk") << [&] {
      QByteArray bytes = bytesOf(taggedTone(QStringLiteral("wav"), QStringLiteral("lower.wav"), tags));
      const qsizetype chunk = bytes.indexOf("ID3 ");
      // Only the case of the chunk's name changes, not its length, so the sizes in the RIFF file
      // stay right. The file was read whole before it's written again under the same name.
      if (chunk > 0) bytes.replace(chunk, 4, "id3 ");
      return writeFile(QStringLiteral("lower.wav"), bytes);
    }();
    QTest::newRow("AIFF with an ID3 chunk") << taggedTone(QStringLiteral("aiff"), QStringLiteral("chunk.aiff"), tags);
    QTest::newRow("ADTS behind an ID3v2 tag")
        << writeFile(QStringLiteral("adts.aac"), id3v2(4, kNewFrames) + audio(QStringLiteral("aac")));
  }

  // Whatever the name says, the file is read as what it holds.
  void kindToldByContent() {
    QFETCH(QString, path);
    QVERIFY(!path.isEmpty());
    const std::optional<SongDetails> details = readTags(path);
    QVERIFY(details);
    QCOMPARE(details->title, QStringLiteral("New Title"));
    QCOMPARE(details->album, QStringLiteral("New Album"));
    // Wider than the other length checks, as one window has to cover formats with and without
    // encoder delay, such as MP3 at about 1045 ms.
    QVERIFY2(qAbs(details->lengthMs - 1000) < 80, qPrintable(QString::number(details->lengthMs)));
  }

  // --- lengths ---

  void lengthFromTheStream_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("expectedMs");
    QTest::newRow("ADTS") << AudioFixtures::tone(QStringLiteral("aac"), 2.0, QStringLiteral("length")) << 2000;
    const QString oga = AudioFixtures::tone(QStringLiteral("oga"), 2.0, QStringLiteral("length"));
    QTest::newRow("FLAC in Ogg (.oga)") << oga << 2000;
    QTest::newRow("FLAC in Ogg named .ogg") << writeFile(QStringLiteral("flac-in.ogg"), bytesOf(oga)) << 2000;
    const QString vorbis = AudioFixtures::tone(QStringLiteral("ogg"), 2.0, QStringLiteral("length"));
    QTest::newRow("Vorbis") << vorbis << 2000;
    // At 44,100 samples a second, 6,615 samples are 150 ms. The length has to be the last position
    // less the first: the last alone would give about 2,150 ms here and over an hour in the next
    // row.
    QTest::newRow("Vorbis starting past zero (150 ms)")
        << writeFile(QStringLiteral("cut.ogg"), shiftedGranules(bytesOf(vorbis), 6615)) << 2000;
    QTest::newRow("Vorbis starting past zero (an hour)")
        << writeFile(QStringLiteral("late.ogg"), shiftedGranules(bytesOf(vorbis), 3600LL * 44100)) << 2000;
    QTest::newRow("Opus") << AudioFixtures::tone(QStringLiteral("opus"), 2.0, QStringLiteral("length")) << 2000;
    QTest::newRow("MP3") << AudioFixtures::tone(QStringLiteral("mp3"), 2.0, QStringLiteral("length")) << 2000;
  }

  void lengthFromTheStream() {
    QFETCH(QString, path);
    QFETCH(int, expectedMs);
    QVERIFY(!path.isEmpty());
    const std::optional<SongDetails> details = readTags(path);
    QVERIFY(details);
    // ADTS and MP3 carry the encoder's delay (a frame or two) in their length.
    QVERIFY2(details->lengthMs >= expectedMs - 10 && details->lengthMs <= expectedMs + 60,
             qPrintable(QString::number(details->lengthMs)));
  }

  // A long ADTS stream is counted in part and scaled: close to its length, reading a bounded
  // part of it.
  void longAdtsStreamIsScaled() {
    const QByteArray once = audio(QStringLiteral("aac"), 2.0);
    QVERIFY(!once.isEmpty());
    QByteArray bytes;
    for (int i = 0; i < 1000; ++i) bytes += once;  // 2,000 s in 2,000 pieces
    const QString path = writeFile(QStringLiteral("long.aac"), bytes);
    // Measured with the same function on a single piece, so the encoder delay that each repeated
    // piece brings is counted on both sides. If one piece gave 2,040 ms, 2,040,000 would be
    // expected.
    const qint64 expected = 1000 * TagReader::adtsLengthMs(writeFile(QStringLiteral("once.aac"), once), 0);
    const qint64 length = TagReader::adtsLengthMs(path, 0);
    // Allows one percent, about 20 seconds here. An expected length of 0 fails as well, since no
    // difference is below 0.
    QVERIFY2(qAbs(length - expected) < expected / 100, qPrintable(QStringLiteral("%1 / %2").arg(length).arg(expected)));
    QFile::remove(path);
  }

  // --- bounded reading ---

  void hugeTagsStayBounded_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("album");
    QTest::addColumn<int>("artists");
    QTest::addColumn<int>("lengthMs");
    const QString cut(TagReader::kLongestText, u'x');
    {
      // 100,000 tiny frames behind a title of a megabyte.
      QList<Frame> frames{text("TIT2", QString(1000000, u'x'))};
      static const char *const ids[] = {"TXXX", "PRIV", "COMM", "TIT2", "TPE1", "TCON", "TIT3", "WXXX"};
      // The eight ids take turns. Artists fall on every eighth i, and i % 1000 gives them 125
      // different values, so the list is held down by the limit on values and not by repeats. The
      // later small titles must not displace the huge first one.
      for (int i = 0; i < 100000; ++i) frames.append({ids[i % 8], QByteArray(1, '\0') + QByteArray::number(i % 1000)});
      // Repeated artist frames are several artists: the most values are kept.
      QTest::newRow("MP3, ID3v2 of 100,000 frames") << id3v2(3, frames) + audio(QStringLiteral("mp3")) << "mp3" << cut << ""
                                                    << int(TagReader::kMostValues) << 1045;
    }
    {
      // 100,000 tiny comments and an album of 200,000 characters in the FLAC's comment block.
      QList<QByteArray> comments{"TITLE=Hostile", "ALBUM=" + QByteArray(200000, 'x')};
      // Uses 50 keys, X0 to X49, with 2,000 values each. None of them is an artist, hence the 0 in
      // the row.
      for (int i = 0; i < 100000; ++i) comments.append("X" + QByteArray::number(i % 50) + '=' + QByteArray::number(i));
      QTest::newRow("FLAC, 100,000 comments") << flacWithComments(audio(QStringLiteral("flac")), comments) << "flac"
                                              << "Hostile" << cut << 0 << 1000;
    }
  }

  // Files of huge tags, read six at a time on the workers: the results are sane, the memory in
  // use grows by little (by one file's parse at most), and goes back after. (A first round
  // gives each worker thread its own heap; the second round is measured.)
  void hugeTagsStayBounded() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, extension);
    QFETCH(QString, title);
    QFETCH(QString, album);
    QFETCH(int, artists);
    QFETCH(int, lengthMs);
    // Makes sure that the large tag was really built; flacWithComments, for one, returns nothing
    // when its tone is missing.
    QVERIFY(bytes.size() > 1000000);
    QStringList paths;
    for (int i = 0; i < 6; ++i) paths.append(writeFile(QStringLiteral("huge-%1.%2").arg(i).arg(extension), bytes));
    bytes.clear();

    QtConcurrent::mapped(&Workers::pool(), paths, readTags).waitForFinished();
    // Writing "5" here makes Linux set VmHWM back to the current use. Where that fails, the peak
    // still includes the first round, so it's reported but not checked.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));  // resets the peak
    const bool peakReset = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
    clear.close();
    // Taken after the first round and the reset, so that the heaps of the worker threads are
    // already part of the starting point.
    const qint64 before = statusKb("VmRSS:");
    QVERIFY(before > 0);
    QFuture<std::optional<SongDetails>> reading = QtConcurrent::mapped(&Workers::pool(), paths, readTags);
    reading.waitForFinished();
    // Results come in the order of the paths, whichever thread finished first. They're still held
    // when the memory is read below, so their own size counts as use.
    const QList<std::optional<SongDetails>> results = reading.results();
    const qint64 peak = statusKb("VmHWM:");
    const qint64 after = statusKb("VmRSS:");
    qInfo("memory: %lld KB in use before, peak %lld KB (reset: %d), %lld KB after", before, peak, int(peakReset), after);

    QCOMPARE(results.size(), 6);
    for (const std::optional<SongDetails> &details : results) {
      QVERIFY(details);
      QCOMPARE(details->title, title);
      QCOMPARE(details->album, album);
      QCOMPARE(details->artists.size(), artists);
      QVERIFY2(qAbs(details->lengthMs - lengthMs) < 60, qPrintable(QString::number(details->lengthMs)));
    }
#if defined(__SANITIZE_ADDRESS__)
    // The address sanitizer keeps freed memory in quarantine and adds its own shadow memory, so
    // the process size says nothing about the reader's use there: reported above, not checked.
    Q_UNUSED(peakReset);
#else
    // The values are in KB, so 48 * 1024 is 48 MB for all six reads together, and the 8 * 1024
    // below allows 8 MB to remain in use.
    if (peakReset)
      QVERIFY2(peak - before < 48 * 1024, qPrintable(QStringLiteral("peak grew by %1 KB").arg(peak - before)));
    QVERIFY2(after - before < 8 * 1024, qPrintable(QStringLiteral("in use grew by %1 KB").arg(after - before)));
#endif
    for (const QString &path : paths) QFile::remove(path);
  }
};

// Runs the tests with a QCoreApplication, so no display is needed. The .moc file is included
// because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TagReaderTest)
#include "tag_reader_test.moc"
