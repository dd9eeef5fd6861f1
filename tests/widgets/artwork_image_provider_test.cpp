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
    QSignalSpy finished(response.get(), &QQuickImageResponse::finished);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    std::unique_ptr<QQuickTextureFactory> texture(response->textureFactory());
    if (!expected.isValid()) {
      QVERIFY(!texture);
      QVERIFY(response->errorString().isEmpty());
      return;
    }
    QVERIFY(texture);
    QCOMPARE(texture->image().size(), expected);
    QVERIFY(response->errorString().isEmpty());
  }

  void aResponseDroppedBeforeTheAnswerIsLeftAlone() {
    CoverArt art;
    ArtworkImageProvider provider(art);
    delete provider.requestImageResponse(QUrl::toPercentEncoding(AudioFixtures::file("ogg")), QSize(52, 52));
    QTest::qWait(300);  // the answer arrives for nobody and is dropped
    QCOMPARE(art.readCount(), 1);
  }
};

QTEST_MAIN(ArtworkImageProviderTest)
#include "artwork_image_provider_test.moc"
