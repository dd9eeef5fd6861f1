#include "services/cover_art.h"

#include "support/audio_fixtures.h"
#include "support/await_task.h"
#include "support/loopback_http_server.h"
#include "support/test_support.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <taglib/attachedpictureframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

using namespace std::chrono_literals;
using TestSupport::awaitTask;

namespace {

// A picture that tells its seed by its colours, encoded as JPEG (or PNG).
QByteArray picture(int seed, QSize size = QSize(300, 300), const char *format = "JPG") {
  QImage image(size, QImage::Format_RGB32);
  image.fill(QColor::fromHsv((seed * 47) % 360, 200, 220));
  for (int y = 0; y < size.height(); y += 8) image.setPixel(seed % size.width(), y, qRgb(0, 0, 0));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format, 85);
  return bytes;
}

template <typename T>
T await(QCoro::Task<T> task) {
  std::optional<T> value;
  auto capture = [](QCoro::Task<T> t, std::optional<T> *out) -> QCoro::Task<> { out->emplace(co_await std::move(t)); };
  const auto outcome = awaitTask(capture(std::move(task), &value), 20s);
  if (!outcome.finished || outcome.failed || !value) qFatal("cover task did not complete: %s", qPrintable(outcome.error));
  return *value;
}

QString withCover(const QString &extension, const QByteArray &bytes, const QString &name) {
  QString error;
  const QString path = AudioFixtures::toneWithCover(extension, bytes, name, &error);
  if (path.isEmpty()) qWarning("%s: %s", qPrintable(name), qPrintable(error));
  return path;
}

}  // namespace

class CoverArtTest : public QObject {
  Q_OBJECT

 private slots:
  // The first embedded picture comes out of every format the library holds, byte for byte.
  void pictureOfEveryFormat_data() {
    QTest::addColumn<QString>("extension");
    for (const char *extension : {"mp3", "flac", "m4a", "m4b", "ogg", "opus", "wma", "aiff", "wav"})
      QTest::newRow(extension) << QString::fromLatin1(extension);
  }

  void pictureOfEveryFormat() {
    QFETCH(QString, extension);
    const QByteArray bytes = picture(extension.size() * 7 + extension.at(1).unicode(), QSize(200, 160));
    const QString path = withCover(extension, bytes, "cover-" + extension);
    QVERIFY(!path.isEmpty());
    QCOMPARE(CoverArt::readEmbeddedPicture(path), std::optional<QByteArray>(bytes));

    CoverArt art;
    QCOMPARE(await(art.loadBytes(path)), std::optional<QByteArray>(bytes));
    const auto image = art.cachedProvider(path);
    QVERIFY(image.has_value());
    QCOMPARE(image->size(), QSize(200, 160));
  }

  void firstPictureInFileOrder() {
    const QString path = AudioFixtures::tone("mp3", 1.0, "two-pictures");
    QVERIFY(!path.isEmpty());
    const QByteArray first = picture(1), second = picture(2);
    {
      TagLib::MPEG::File file(QFile::encodeName(path).constData());
      for (const QByteArray &bytes : {first, second}) {
        auto *frame = new TagLib::ID3v2::AttachedPictureFrame;
        frame->setMimeType("image/jpeg");
        frame->setPicture(TagLib::ByteVector(bytes.constData(), unsigned(bytes.size())));
        file.ID3v2Tag(true)->addFrame(frame);
      }
      QVERIFY(file.save());
    }
    QCOMPARE(CoverArt::readEmbeddedPicture(path), std::optional<QByteArray>(first));
  }

  // No picture: a file without one, a missing file, a file that is no audio at all. The
  // answer is remembered: asking again reads nothing.
  void noPictureIsRememberedForever_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("file without pictures") << "plain";
    QTest::newRow("missing file") << "missing";
    QTest::newRow("not audio") << "garbage";
    QTest::newRow("empty file") << "empty";
  }

  void noPictureIsRememberedForever() {
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QString path;
    if (kind == "plain") path = AudioFixtures::tone("flac");
    if (kind == "missing") path = dir.filePath("gone.mp3");
    if (kind == "garbage") QVERIFY(TestSupport::writeFile(path = dir.filePath("noise.mp3"), QByteArray(5000, '\x37')));
    if (kind == "empty") QVERIFY(TestSupport::writeFile(path = dir.filePath("empty.m4a"), {}));

    CoverArt art;
    QCOMPARE(await(art.loadBytes(path)), std::nullopt);
    QCOMPARE(await(art.loadImage(path)), std::nullopt);
    QCOMPARE(await(art.loadBytes(path)), std::nullopt);
    QCOMPARE(art.readCount(), 1);
    QVERIFY(art.knownWithoutPicture(path));
    QCOMPARE(art.cachedProvider(path), std::nullopt);
  }

  // A network address is never read and never fetched.
  void addressesAreNeverFetched() {
    const QString path = withCover("mp3", picture(3), "served");
    LoopbackHttpServer server(AudioFixtures::folder());
    QVERIFY(server.isListening());
    CoverArt art;
    QCOMPARE(await(art.loadBytes(server.url("served.mp3"))), std::nullopt);
    QCOMPARE(await(art.loadImage(server.url("served.mp3"))), std::nullopt);
    QCOMPARE(await(art.loadBytes("https://127.0.0.1:1/c.jpg")), std::nullopt);
    QCOMPARE(art.readCount(), 0);
    QCOMPARE(server.requestCount(), 0);
  }

  // Views asking at once share one read.
  void concurrentAsksShareOneRead() {
    const QByteArray bytes = picture(4);
    const QString path = withCover("flac", bytes, "shared");
    CoverArt art;
    std::optional<QByteArray> a, b;
    std::optional<QImage> c;
    auto ask = [&]() -> QCoro::Task<> {
      auto first = art.loadBytes(path);
      auto second = art.loadBytes(path);
      auto third = art.loadImage(path);
      a = co_await std::move(first);
      b = co_await std::move(second);
      c = co_await std::move(third);
    };
    QVERIFY(awaitTask(ask(), 20s).finished);
    QCOMPARE(art.readCount(), 1);
    QCOMPARE(a, std::optional<QByteArray>(bytes));
    QCOMPARE(b, a);
    QVERIFY(c && !c->isNull());
  }

  // Switching a view A -> B -> A shows A from the cache without a new read.
  void switchingBackShowsTheCachedPicture() {
    const QString a = withCover("m4a", picture(5), "switch-a");
    const QString b = withCover("ogg", picture(6), "switch-b");
    CoverArt art;
    QVERIFY(await(art.loadImage(a)).has_value());
    QVERIFY(await(art.loadImage(b)).has_value());
    QVERIFY(art.cachedProvider(a).has_value());
    QVERIFY(await(art.loadImage(a)).has_value());
    QCOMPARE(art.readCount(), 2);
  }

  // Pictures are kept no larger than the largest side they are shown at (still covering it).
  void picturesAreScaledToTheLargestShownSide() {
    const QString path = withCover("mp3", picture(7, QSize(1200, 900)), "large");
    CoverArt art(300);
    const auto image = await(art.loadImage(path));
    QVERIFY(image.has_value());
    QCOMPARE(image->size(), QSize(400, 300));
    QCOMPARE(art.cachedProvider(path)->size(), QSize(400, 300));
    // The bytes are the file's own, untouched.
    QCOMPARE(await(art.loadBytes(path))->size(), CoverArt::readEmbeddedPicture(path)->size());
  }

  // Memory stays under the cap: the least recently used pictures leave first, and a picture
  // that left is read again when asked for again.
  void leastRecentlyUsedPicturesLeaveAtTheCap() {
    QStringList paths;
    qint64 largestBytes = 0;
    for (int i = 0; i < 6; ++i) {
      const QByteArray bytes = picture(10 + i, QSize(128, 128));
      largestBytes = std::max<qint64>(largestBytes, bytes.size());
      paths.append(withCover("mp3", bytes, QString("lru-%1").arg(i)));
    }
    // Room for three pictures with their bytes, not for four.
    const qint64 cap = 3 * (128 * 128 * 4 + largestBytes);
    QVERIFY(4 * 128 * 128 * 4 > cap);
    CoverArt art(128, cap);
    for (int i = 0; i < paths.size(); ++i) {
      QVERIFY(await(art.loadImage(paths[i])).has_value());
      QVERIFY(art.cachedBytes() <= cap);
      if (i >= 2) QVERIFY(art.cachedProvider(paths[2]).has_value());  // a picture kept in view stays
    }
    QCOMPARE(art.cachedCount(), 3);
    QVERIFY(art.cachedProvider(paths[2]).has_value());  // used all along: kept
    QVERIFY(!art.cachedProvider(paths[0]).has_value());
    QVERIFY(!art.cachedProvider(paths[1]).has_value());
    QCOMPARE(art.readCount(), 6);
    QVERIFY(await(art.loadImage(paths[0])).has_value());
    QCOMPARE(art.readCount(), 7);
  }

  // Picture bytes that cannot be decoded are no picture: remembered, never parsed again.
  void bytesThatAreNoPictureAreRememberedAsNoPicture() {
    const QString path = AudioFixtures::tone("mp3", 1.0, "bad-picture");
    QVERIFY(!path.isEmpty());
    {
      TagLib::MPEG::File file(QFile::encodeName(path).constData());
      auto *frame = new TagLib::ID3v2::AttachedPictureFrame;
      frame->setMimeType("image/jpeg");
      frame->setPicture(TagLib::ByteVector("not a picture at all", 20));
      file.ID3v2Tag(true)->addFrame(frame);
      QVERIFY(file.save());
    }
    CoverArt art;
    QCOMPARE(await(art.loadBytes(path)), std::nullopt);
    QCOMPARE(await(art.loadImage(path)), std::nullopt);
    QCOMPARE(await(art.loadBytes(path)), std::nullopt);
    QCOMPARE(art.cachedProvider(path), std::nullopt);
    QCOMPARE(art.readCount(), 1);
    QVERIFY(art.knownWithoutPicture(path));
  }
};

QTEST_GUILESS_MAIN(CoverArtTest)
#include "cover_art_test.moc"
