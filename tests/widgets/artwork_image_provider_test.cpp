/*
 * Checks the image provider that gives views the covers held in song files. Each test writes a
 * song with a known picture, asks for it by its percent-encoded path, waits for the response's
 * finished signal and examines the pixels of its texture. The options after the path, "?radius="
 * and "?blur=", are compared with the same request without them. Every test builds its own
 * CoverArt and provider, so no cached cover passes from one to another.
 */
#include "widgets/artwork_image_provider.h"

#include "services/cover_art.h"
#include "support/audio_fixtures.h"

#include <QBuffer>
#include <QImage>
#include <QQuickTextureFactory>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

namespace {

// A picture of one colour is enough where only size and transparency are checked; JPEG's small
// colour errors do not matter there.
QByteArray jpeg(QSize size) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPG");
  return bytes;
}

}  // namespace

class ArtworkImageProviderTest : public QObject {
  Q_OBJECT

 private slots:
  // The picture comes cropped to the requested square; no picture gives an empty answer, not an
  // error (the view would warn for every row of a library without covers).
  void answers_data() {
    QTest::addColumn<bool>("withPicture");
    QTest::addColumn<QSize>("requested");
    QTest::addColumn<QSize>("expected");  // invalid: no picture
    QTest::newRow("row tile") << true << QSize(52, 52) << QSize(52, 52);
    // An invalid requested size means no scaling or cropping: the 320 x 200 cover comes back
    // whole, while the row above turns the same cover into a 52 x 52 square.
    QTest::newRow("no size asked") << true << QSize() << QSize(320, 200);
    QTest::newRow("file without picture") << false << QSize(52, 52) << QSize();
  }

  void answers() {
    QFETCH(bool, withPicture);
    QFETCH(QSize, requested);
    QFETCH(QSize, expected);
    const QString path = withPicture ? AudioFixtures::toneWithCover("mp3", jpeg(QSize(320, 200)), "provider")
                                     : AudioFixtures::file("flac");
    QVERIFY(!path.isEmpty());
    CoverArt art;
    ArtworkImageProvider provider(art);
    std::unique_ptr<QQuickImageResponse> response(
        provider.requestImageResponse(QString::fromUtf8(QUrl::toPercentEncoding(path)), requested));
    // The spy is attached after the request, so the test relies on the answer arriving later,
    // through the event loop that the wait below runs.
    QSignalSpy finished(response.get(), &QQuickImageResponse::finished);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    std::unique_ptr<QQuickTextureFactory> texture(response->textureFactory());
    if (!expected.isValid()) {
      // A missing picture shows as a null texture factory with an empty error string; both matter,
      // as an error would make the view warn.
      QVERIFY(!texture);
      QVERIFY(response->errorString().isEmpty());
      return;
    }
    QVERIFY(texture);
    QCOMPARE(texture->image().size(), expected);
    QVERIFY(response->errorString().isEmpty());
  }

  // "?radius=" rounds the corners off: transparent at the very corner, the picture in the
  // middle; a "?" inside the file name (percent-encoded) is part of the name.
  void roundedCorners_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("radius");
    QTest::newRow("square") << QStringLiteral("plain") << 0;
    QTest::newRow("rounded") << QStringLiteral("plain") << 12;
    QTest::newRow("question mark in the name") << QStringLiteral("what?") << 12;
  }

  void roundedCorners() {
    QFETCH(QString, name);
    QFETCH(int, radius);
    const QString path = AudioFixtures::toneWithCover("mp3", jpeg(QSize(120, 120)), name);
    QVERIFY(!path.isEmpty());
    CoverArt art;
    ArtworkImageProvider provider(art);
    QString id = QString::fromUtf8(QUrl::toPercentEncoding(path));
    // The option is added after the encoding, so its "?" is the only bare one: the name "what?"
    // has become "what%3F" by then.
    if (radius > 0) id += QStringLiteral("?radius=%1").arg(radius);
    std::unique_ptr<QQuickImageResponse> response(provider.requestImageResponse(id, QSize(52, 52)));
    QSignalSpy finished(response.get(), &QQuickImageResponse::finished);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    std::unique_ptr<QQuickTextureFactory> texture(response->textureFactory());
    QVERIFY2(texture, "the picture was not found");
    const QImage image = texture->image();
    QCOMPARE(image.size(), QSize(52, 52));
    QCOMPARE(qAlpha(image.pixel(26, 26)), 255);
    // Written as a comparison so that one line serves all rows: with radius 0 the corner must not
    // be transparent, with 12 it must be. Pixel (51, 51) is the opposite corner of the 52 x 52
    // picture.
    QCOMPARE(qAlpha(image.pixel(0, 0)) == 0, radius > 0);
    QCOMPARE(qAlpha(image.pixel(51, 51)) == 0, radius > 0);
  }

  // "?blur=" softens the picture (the player's backdrop): a sharp edge between two colours
  // comes mixed, while far from it each side keeps its colour.
  void blurSoftensThePicture() {
    // Red fills columns 0 to 47 and blue 48 to 95. The picture is stored as PNG, which is
    // lossless, since JPEG could itself mix the colours at the edge.
    QImage halves(96, 96, QImage::Format_RGB32);
    halves.fill(Qt::red);
    for (int y = 0; y < 96; ++y)
      for (int x = 48; x < 96; ++x) halves.setPixel(x, y, qRgb(0, 0, 255));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    halves.save(&buffer, "PNG");
    const QString path = AudioFixtures::toneWithCover("mp3", png, "halves");
    QVERIFY(!path.isEmpty());
    CoverArt art;
    ArtworkImageProvider provider(art);
    // The round without blur is the control: it shows that the mixing comes from the option and
    // not from reading or scaling. The requested size equals the picture's for the same reason.
    for (const bool blur : {false, true}) {
      QString id = QString::fromUtf8(QUrl::toPercentEncoding(path));
      if (blur) id += QStringLiteral("?blur=4");
      std::unique_ptr<QQuickImageResponse> response(provider.requestImageResponse(id, QSize(96, 96)));
      QSignalSpy finished(response.get(), &QQuickImageResponse::finished);
      QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
      std::unique_ptr<QQuickTextureFactory> texture(response->textureFactory());
      QVERIFY(texture);
      const QImage image = texture->image();
      QCOMPARE(image.size(), QSize(96, 96));
      // Two columns left of the edge, in the red half: blue is near 0 in the sharp picture and
      // must pass 40 once the blur carries some across.
      const QRgb nearEdge = image.pixel(46, 48);
      QCOMPARE(qBlue(nearEdge) > 40, blur);
      QVERIFY(qRed(image.pixel(2, 48)) > 240 && qBlue(image.pixel(2, 48)) < 15);  // the edge repeated, not faded
      QCOMPARE(qAlpha(image.pixel(0, 0)), 255);
    }
  }

  void aResponseDroppedBeforeTheAnswerIsLeftAlone() {
    CoverArt art;
    ArtworkImageProvider provider(art);
    // Deleting the response straight away stands for a view that drops its image while the cover
    // is still being read.
    delete provider.requestImageResponse(QUrl::toPercentEncoding(AudioFixtures::file("ogg")), QSize(52, 52));
    QTest::qWait(300);  // the answer arrives for nobody and is dropped
    // The count shows that the file was really read although nobody waited, so the wait above did
    // cover a late answer.
    QCOMPARE(art.readCount(), 1);
  }
};

QTEST_MAIN(ArtworkImageProviderTest)
#include "artwork_image_provider_test.moc"
