/*
 * Answers QML requests for cover pictures asynchronously. A request returns an unfinished response
 * at once and queues a coroutine on the application's thread, which takes the picture from the
 * cache or loads it, shrinks it if needed and finishes the response.
 */
#include "widgets/cover_image_provider.h"

#include "app/guarded.h"
#include "services/cover_art.h"

#include <QCoreApplication>
#include <QPointer>
#include <QUrl>

namespace {

class CoverImageResponse : public QQuickImageResponse {
 public:
  QQuickTextureFactory *textureFactory() const override {
    return QQuickTextureFactory::textureFactoryForImage(m_image);
  }
  QString errorString() const override { return m_image.isNull() ? QStringLiteral("no picture") : QString(); }

  void finish(const QImage &image) {
    // The image must be in place before the signal, because the receiver then asks for the
    // texture.
    m_image = image;
    emit finished();
  }

 private:
  QImage m_image;
};

QImage fitted(const QImage &image, const QSize &requested) {
  if (image.isNull() || !requested.isValid() || requested.isEmpty()) return image;
  // Small pictures are not enlarged. Larger ones cover the request without cropping: 600x400 asked
  // for at 100x100 becomes 150x100.
  if (image.width() <= requested.width() && image.height() <= requested.height()) return image;
  return image.scaled(requested, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
}

QCoro::Task<> answer(QString source, QSize requested, QPointer<CoverImageResponse> response) {
  QImage image;
  if (auto cached = CoverArt::instance().cachedProvider(source)) {
    image = *cached;
  } else if (auto loaded = co_await CoverArt::instance().loadImage(source)) {
    image = *loaded;
  }
  // The pointer is null if the response was deleted during the load.
  if (response) response->finish(fitted(image, requested));
}

}  // namespace

QQuickImageResponse *CoverImageProvider::requestImageResponse(const QString &id, const QSize &requestedSize) {
  auto *response = new CoverImageResponse;
  QPointer<CoverImageResponse> guard(response);
  const QString source = QUrl::fromPercentEncoding(id.toUtf8());
  // The cover cache lives on the user-interface thread; requests arrive on the image reader's.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [source, requestedSize, guard] {
        Guarded::run(answer(source, requestedSize, guard), QStringLiteral("CoverImageProvider"));
      },
      Qt::QueuedConnection);
  return response;
}
