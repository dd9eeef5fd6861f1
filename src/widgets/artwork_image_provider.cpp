#include "widgets/artwork_image_provider.h"

#include "app/guarded.h"
#include "services/cover_art.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QUrl>

#include <memory>

namespace {

// Scales `image` to cover a square of `size` (when given) and crops the overflow.
QImage coverSquare(const QImage &image, const QSize &size) {
  if (!size.isValid() || size.isEmpty() || image.isNull()) return image;
  const int side = std::max(size.width(), size.height());
  const QImage scaled = image.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
  return scaled.copy((scaled.width() - side) / 2, (scaled.height() - side) / 2, side, side);
}

class ArtworkResponse;

// The answering side's way to a response that the image loader may delete at any time on its
// own thread: the response clears the link when it goes, under the same lock.
struct ResponseLink {
  QMutex mutex;
  ArtworkResponse *response = nullptr;
};

class ArtworkResponse : public QQuickImageResponse {
 public:
  explicit ArtworkResponse(std::shared_ptr<ResponseLink> link) : m_link(std::move(link)) { m_link->response = this; }
  ~ArtworkResponse() override {
    QMutexLocker lock(&m_link->mutex);
    m_link->response = nullptr;
  }
  void finish(const QImage &image, const QString &error) {
    {
      QMutexLocker lock(&m_mutex);
      m_image = image;
      m_error = error;
    }
    emit finished();
  }
  QQuickTextureFactory *textureFactory() const override {
    QMutexLocker lock(&m_mutex);
    return m_image.isNull() ? nullptr : QQuickTextureFactory::textureFactoryForImage(m_image);
  }
  QString errorString() const override {
    QMutexLocker lock(&m_mutex);
    return m_error;
  }

 private:
  std::shared_ptr<ResponseLink> m_link;
  mutable QMutex m_mutex;
  QImage m_image;
  QString m_error;
};

QCoro::Task<> answer(CoverArt &art, QString source, QSize size, std::shared_ptr<ResponseLink> link) {
  std::optional<QImage> image = art.cachedProvider(source);
  if (!image) image = co_await art.loadImage(source);
  const QImage shown = image ? coverSquare(*image, size) : QImage();
  QMutexLocker lock(&link->mutex);
  if (!link->response) co_return;  // the view went away meanwhile
  // A file without a picture is an ordinary answer, not an error: an empty picture, so that a
  // long list of such files does not fill the log with one warning per row.
  link->response->finish(shown, QString());
}

}  // namespace

ArtworkImageProvider::ArtworkImageProvider(CoverArt &art) : m_art(art) {}

QQuickImageResponse *ArtworkImageProvider::requestImageResponse(const QString &id, const QSize &requestedSize) {
  auto link = std::make_shared<ResponseLink>();
  auto *response = new ArtworkResponse(link);
  const QString source = QUrl::fromPercentEncoding(id.toUtf8());
  CoverArt *art = &m_art;
  // Called on the image loader's thread: the cover cache belongs to the user-interface thread.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [art, source, requestedSize, link] {
        Guarded::run(answer(*art, source, requestedSize, link), QStringLiteral("ArtworkImageProvider"));
      },
      Qt::QueuedConnection);
  return response;
}
