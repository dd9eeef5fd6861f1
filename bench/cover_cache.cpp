// Scrolls a list of 10,000 songs whose files carry embedded covers of realistic size through
// the cover cache, as the library list would, and reports the peak resident memory.
// Also reads every file raw once, the floor for the time the reads take.
#include "services/cover_art.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <taglib/attachedpictureframe.h>
#include <taglib/id3v2tag.h>

#include <sys/resource.h>

#include <cstdio>
#include <vector>

namespace {

constexpr int kCovers = 10000;
constexpr int kVisibleRows = 12;      // rows of 52 px in a list view
constexpr int kDistinctPictures = 24;  // picture contents, spread over the files
constexpr int kPictureSide = 600;

double peakResidentMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

bool run(const QString &program, const QStringList &args) {
  QProcess process;
  process.start(program, args);
  return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// A cover photo stand-in: gradients with noise, so JPEG compresses it like a real picture.
QByteArray coverJpeg(int seed) {
  QImage image(kPictureSide, kPictureSide, QImage::Format_RGB32);
  QRandomGenerator random(quint32(seed) * 7919u + 1u);
  for (int y = 0; y < kPictureSide; ++y) {
    auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
    for (int x = 0; x < kPictureSide; ++x) {
      const int noise = int(random.bounded(48));
      line[x] = qRgb((x + seed * 31 + noise) & 255, (y + seed * 17 + noise) & 255, ((x ^ y) + noise) & 255);
    }
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPG", 85);
  return bytes;
}

QByteArray id3WithPicture(const QByteArray &jpeg) {
  TagLib::ID3v2::Tag tag;
  auto *frame = new TagLib::ID3v2::AttachedPictureFrame;
  frame->setMimeType("image/jpeg");
  frame->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
  frame->setPicture(TagLib::ByteVector(jpeg.constData(), unsigned(jpeg.size())));
  tag.addFrame(frame);
  const TagLib::ByteVector rendered = tag.render();
  return QByteArray(rendered.data(), int(rendered.size()));
}

// The list scrolls one page at a time: the rows coming into view ask for their covers at
// once (as their delegates are created) and every visible row redraws from the cache.
QCoro::Task<> scroll(CoverArt &art, const QStringList &paths, int *shown, int *hits) {
  for (int top = 0; top < paths.size(); top += kVisibleRows) {
    std::vector<QCoro::Task<std::optional<QImage>>> loads;
    const int end = std::min<int>(top + kVisibleRows, int(paths.size()));
    for (int row = top; row < end; ++row) {
      if (art.cachedProvider(paths[row])) {
        ++*hits;
        continue;
      }
      loads.push_back(art.loadImage(paths[row]));
    }
    for (auto &load : loads) {
      if (const std::optional<QImage> image = co_await std::move(load)) ++*shown;
    }
    for (int frame = 0; frame < 3; ++frame) {
      for (int row = top; row < end; ++row) {
        if (art.cachedProvider(paths[row])) ++*hits;
      }
    }
  }
}

}  // namespace

int main(int argc, char *argv[]) {
  QCoreApplication app(argc, argv);
  QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/virel-cover-bench-XXXXXX"));
  const QString wav = dir.filePath("tone.wav"), mp3 = dir.filePath("tone.mp3");
  if (!run("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", "-e", "signed-integer", wav, "synth", "0.3", "sine", "440"}) ||
      !run("lame", {"--quiet", wav, mp3})) {
    std::fprintf(stderr, "cover_cache: sox and lame are needed to make the test files\n");
    return 1;
  }
  QFile audioFile(mp3);
  audioFile.open(QIODevice::ReadOnly);
  const QByteArray audio = audioFile.readAll();

  std::vector<QByteArray> tags;
  qint64 pictureBytes = 0;
  for (int i = 0; i < kDistinctPictures; ++i) {
    const QByteArray jpeg = coverJpeg(i);
    pictureBytes += jpeg.size();
    tags.push_back(id3WithPicture(jpeg));
  }
  QStringList paths;
  paths.reserve(kCovers);
  for (int i = 0; i < kCovers; ++i) {
    const QString path = dir.filePath(QStringLiteral("song-%1.mp3").arg(i, 5, 10, QLatin1Char('0')));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(tags[i % kDistinctPictures] + audio) < 0) {
      std::fprintf(stderr, "cover_cache: cannot write %s\n", qPrintable(path));
      return 1;
    }
    paths.append(path);
  }
  std::printf("cover_cache: %d files, pictures %dx%d JPEG of %.0f KB on average\n", kCovers, kPictureSide,
              kPictureSide, double(pictureBytes) / kDistinctPictures / 1024.0);

  // The floor: reading every file's bytes once, nothing else.
  QElapsedTimer clock;
  clock.start();
  qint64 rawBytes = 0;
  for (const QString &path : paths) {
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) rawBytes += file.readAll().size();
  }
  const double floorSeconds = clock.elapsed() / 1000.0;

  CoverArt &art = CoverArt::instance();
  int shown = 0, hits = 0;
  bool done = false;
  clock.restart();
  auto scrolling = [&]() -> QCoro::Task<> {
    co_await scroll(art, paths, &shown, &hits);
    done = true;
    QCoreApplication::quit();
  };
  QTimer::singleShot(0, [&] { scrolling(); });
  app.exec();
  const double scrollSeconds = clock.elapsed() / 1000.0;

  std::printf("cover_cache: scrolled in %.2f s (raw read of %.0f MB: %.2f s), %d covers decoded, %d redraws from "
              "the cache, %d files read\n",
              scrollSeconds, double(rawBytes) / 1048576.0, floorSeconds, shown, hits, art.readCount());
  std::printf("cover_cache: cache holds %d pictures, %.1f MB (cap %.0f MB)\n", art.cachedCount(),
              double(art.cachedBytes()) / 1048576.0, double(CoverArt::kMemoryCapBytes) / 1048576.0);
  if (!done || shown != kCovers) std::printf("cover_cache: WARNING only %d of %d covers came out\n", shown, kCovers);
  std::printf("RESULT cover_cache covers=%d rss_mb=%.0f\n", kCovers, peakResidentMb());
  return 0;
}
