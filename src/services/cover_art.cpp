/*
 * Finds the first picture embedded in a local audio file, decodes it to display size and keeps the
 * outcome by source. loadBytes and loadImage answer from m_noPicture or m_images when they can;
 * otherwise awaitRead joins or starts a worker read through readFor and passes its result to
 * store, which moves the source out of m_inFlight into one of those two. The worker touches no
 * member, but the three containers have no lock, so the methods that use them must be called on
 * one thread.
 */
#include "services/cover_art.h"

#include "foundation/workers.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPointer>

#include <qcoro/qcorofuture.h>

#include <taglib/aifffile.h>
#include <taglib/asffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/oggflacfile.h>
#include <taglib/opusfile.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>

namespace {

// Makes a deep copy, because TagLib's buffer dies with the file object while the result outlives
// it.
QByteArray toBytes(const TagLib::ByteVector &data) { return QByteArray(data.data(), int(data.size())); }

// Takes the first APIC frame whatever picture type it declares, front cover or not; the cast
// passes over frames TagLib did not parse as pictures.
std::optional<QByteArray> firstPicture(TagLib::ID3v2::Tag *tag) {
  if (!tag) return std::nullopt;
  const TagLib::ID3v2::FrameList frames = tag->frameListMap()["APIC"];
  for (TagLib::ID3v2::Frame *frame : frames) {
    if (auto *picture = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame *>(frame))
      return toBytes(picture->picture());
  }
  return std::nullopt;
}

std::optional<QByteArray> firstPicture(const TagLib::List<TagLib::FLAC::Picture *> &pictures) {
  if (pictures.isEmpty()) return std::nullopt;
  return toBytes(pictures.front()->data());
}

std::optional<QByteArray> firstPicture(TagLib::Ogg::XiphComment *comment) {
  if (!comment) return std::nullopt;
  return firstPicture(comment->pictureList());
}

// Picks the tag reader by the file's concrete TagLib class. FLAC in an Ogg container is a class of
// its own, unrelated to the plain FLAC one, hence its separate branch.
std::optional<QByteArray> pictureOf(TagLib::File *file) {
  if (auto *mpeg = dynamic_cast<TagLib::MPEG::File *>(file)) return firstPicture(mpeg->ID3v2Tag(false));
  if (auto *flac = dynamic_cast<TagLib::FLAC::File *>(file)) return firstPicture(flac->pictureList());
  if (auto *mp4 = dynamic_cast<TagLib::MP4::File *>(file)) {
    const TagLib::MP4::Tag *tag = mp4->tag();
    if (!tag || !tag->contains("covr")) return std::nullopt;
    const TagLib::MP4::CoverArtList covers = tag->item("covr").toCoverArtList();
    if (covers.isEmpty()) return std::nullopt;
    return toBytes(covers.front().data());
  }
  if (auto *vorbis = dynamic_cast<TagLib::Ogg::Vorbis::File *>(file)) return firstPicture(vorbis->tag());
  if (auto *opus = dynamic_cast<TagLib::Ogg::Opus::File *>(file)) return firstPicture(opus->tag());
  if (auto *oggFlac = dynamic_cast<TagLib::Ogg::FLAC::File *>(file)) return firstPicture(oggFlac->tag());
  if (auto *asf = dynamic_cast<TagLib::ASF::File *>(file)) {
    const TagLib::ASF::Tag *tag = asf->tag();
    if (!tag || !tag->contains("WM/Picture")) return std::nullopt;
    for (const TagLib::ASF::Attribute &attribute : tag->attribute("WM/Picture")) {
      const TagLib::ASF::Picture picture = attribute.toPicture();
      // An attribute that holds no usable picture is skipped, so a later one can still supply the
      // cover.
      if (picture.isValid()) return toBytes(picture.picture());
    }
    return std::nullopt;
  }
  if (auto *aiff = dynamic_cast<TagLib::RIFF::AIFF::File *>(file)) {
    // tag() gives an object even when the file has no ID3v2 tag, so presence is asked for
    // separately.
    return aiff->hasID3v2Tag() ? firstPicture(aiff->tag()) : std::nullopt;
  }
  if (auto *wav = dynamic_cast<TagLib::RIFF::WAV::File *>(file)) {
    return wav->hasID3v2Tag() ? firstPicture(wav->ID3v2Tag()) : std::nullopt;
  }
  return std::nullopt;
}

// Decodes `bytes`, scaled down (never up) so that its shorter side is at most `largestSide`:
// the picture still covers a square of that side and is cropped when drawn.
QImage decodeScaled(const QByteArray &bytes, int largestSide) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  // Comes from the image header, before any rotation by setAutoTransform. A quarter turn swaps the
  // sides but leaves the shorter one the same, so the test below still holds. Some formats report
  // no size here.
  const QSize natural = reader.size();
  if (natural.isValid()) {
    const int shorter = std::min(natural.width(), natural.height());
    if (shorter > largestSide) {
      // With a limit of 640, a 3000x2000 picture gets factor 0.32 and is read as 960x640. Adding
      // 0.5 rounds to the nearest pixel.
      const double factor = double(largestSide) / shorter;
      reader.setScaledSize(QSize(std::max(1, int(natural.width() * factor + 0.5)),
                                 std::max(1, int(natural.height() * factor + 0.5))));
    }
  }
  QImage image = reader.read();
  if (image.isNull()) return {};
  // Catches pictures whose size was unknown before decoding; those already scaled by the reader
  // pass unchanged.
  const int shorter = std::min(image.width(), image.height());
  if (shorter > largestSide)
    image = image.scaled(image.size().scaled(largestSide, largestSide, Qt::KeepAspectRatioByExpanding),
                         Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  return image;
}

}  // namespace

CoverArt &CoverArt::instance() {
  static CoverArt art;
  return art;
}

CoverArt::CoverArt(int largestShownSide, qint64 memoryCapBytes) : m_largestSide(std::max(1, largestShownSide)) {
  // Costs are counted in KiB, so the default 96 MiB becomes 98304; a cap under 1 KiB still counts
  // as 1.
  m_images.setMaxCost(qsizetype(std::max<qint64>(1, memoryCapBytes / 1024)));
}

bool CoverArt::isAddress(const QString &source) {
  return source.startsWith(QLatin1String("http://")) || source.startsWith(QLatin1String("https://"));
}

std::optional<QByteArray> CoverArt::readEmbeddedPicture(const QString &path) {
  if (path.isEmpty() || isAddress(path) || !QFileInfo(path).isFile()) return std::nullopt;
  try {
#ifdef Q_OS_WIN
    // The false argument skips parsing of audio properties such as duration, which a cover does
    // not need.
    TagLib::FileRef ref(reinterpret_cast<const wchar_t *>(path.utf16()), false);
#else
    const QByteArray name = QFile::encodeName(path);
    TagLib::FileRef ref(name.constData(), false);
#endif
    if (ref.isNull()) return std::nullopt;
    std::optional<QByteArray> bytes = pictureOf(ref.file());
    if (bytes && bytes->isEmpty()) return std::nullopt;
    return bytes;
  } catch (...) {
    // Any exception becomes "nothing", so a failed parse is filed like a file without a picture.
    return std::nullopt;
  }
}

std::optional<QImage> CoverArt::cachedProvider(const QString &source) {
  // The lookup also marks the entry as recently used, which postpones its eviction.
  if (const Entry *entry = m_images.object(source)) return entry->image;
  return std::nullopt;
}

QFuture<CoverArt::ReadResult> CoverArt::readFor(const QString &source) {
  // No suspension lies between this lookup and the insert below, so a second caller on the same
  // thread finds the running read and shares its future.
  if (const auto running = m_inFlight.constFind(source); running != m_inFlight.cend()) return running.value();
  ++m_reads;
  // Copied so that the lambda need not capture this.
  const int side = m_largestSide;
  QFuture<ReadResult> future = Workers::run([source, side] {
    ReadResult result;
    result.bytes = readEmbeddedPicture(source);
    if (result.bytes) result.image = decodeScaled(*result.bytes, side);
    if (result.image.isNull()) result.bytes.reset();  // bytes that are no picture count as none
    return result;
  });
  m_inFlight.insert(source, future);
  return future;
}

void CoverArt::store(const QString &source, const ReadResult &result) {
  // Every waiter of one read comes here; the first one files the outcome.
  if (m_inFlight.remove(source) == 0) return;
  if (!result.bytes) {
    m_noPicture.insert(source);
    return;
  }
  // A 960x640 picture at 4 bytes per pixel takes 2400 KiB; with 200 KiB of original bytes it costs
  // 2600. The minimum of 1 keeps tiny entries from being free.
  const qsizetype cost = std::max<qsizetype>(1, (result.image.sizeInBytes() + result.bytes->size()) / 1024);
  // The cache owns the entry and deletes it at once if its cost exceeds the whole cap.
  m_images.insert(source, new Entry{result.image, *result.bytes}, cost);
}

QCoro::Task<CoverArt::ReadResult> CoverArt::awaitRead(const QString &source) {
  QFuture<ReadResult> future = readFor(source);
  ReadResult result = co_await future;
  store(source, result);
  // Callers get the read's own result, not the cached entry, so a picture too large to cache is
  // still delivered.
  co_return result;
}

QCoro::Task<std::optional<QByteArray>> CoverArt::loadBytes(const QString &source) {
  if (source.isEmpty() || isAddress(source) || m_noPicture.contains(source)) co_return std::nullopt;
  // The bytes are copied out before any suspension, since a later insert may delete the entry.
  if (const Entry *entry = m_images.object(source)) co_return entry->bytes;
  const ReadResult result = co_await awaitRead(source);
  co_return result.bytes;
}

QCoro::Task<std::optional<QImage>> CoverArt::loadImage(const QString &source) {
  if (source.isEmpty() || isAddress(source) || m_noPicture.contains(source)) co_return std::nullopt;
  if (auto cached = cachedProvider(source)) co_return cached;
  const ReadResult result = co_await awaitRead(source);
  if (result.image.isNull()) co_return std::nullopt;
  co_return result.image;
}
