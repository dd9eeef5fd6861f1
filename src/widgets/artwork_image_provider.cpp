#include "widgets/artwork_image_provider.h"

#include "foundation/workers.h"
#include "foundation/guarded.h"
#include "services/cover_art.h"
#include "widgets/soft_shapes.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <QUrl>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <cmath>

#include <memory>

namespace {

// Scales `image` to cover a square of `size` (when given) and crops the overflow.
QImage coverSquare(const QImage &image, const QSize &size) {
  if (!size.isValid() || size.isEmpty() || image.isNull()) return image;
  const int side = std::max(size.width(), size.height());
  const QImage scaled = image.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
  return scaled.copy((scaled.width() - side) / 2, (scaled.height() - side) / 2, side, side);
}

// `image` with its corners rounded off (transparent, smooth edges). Done once here, so that
// the views need no mask layer per cover.
QImage roundedCorners(const QImage &image, int radius) {
  if (radius <= 0 || image.isNull()) return image;
  QImage out(image.size(), QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  QPainter painter(&out);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QBrush(image));
  painter.drawRoundedRect(QRectF(out.rect()), radius, radius);
  return out;
}

// The blur of the player's backdrop: a Gaussian of `deviation` pixels reaching three of them,
// the edge pixels repeated beyond the edges.
QImage blurred(const QImage &image, double deviation) {
  if (deviation <= 0 || image.isNull()) return image;
  const int radius = int(std::ceil(deviation * 3));
  return SoftShapes::blurredPicture(image, SoftShapes::effectKernel(radius, std::min(2 * radius + 1, 65), deviation));
}

// What a request asks for: "<percent-encoded source>", optionally followed by "?radius=<px>"
// or "?blur=<deviation in px>" (a "?" inside the source is percent-encoded, so the last
// literal one starts the options).
struct Request {
  QString source;
  int radius = 0;
  double blur = 0;
};

Request parseId(const QString &id) {
  Request request;
  QString encoded = id;
  const qsizetype question = id.lastIndexOf(u'?');
  if (question >= 0) {
    encoded = id.left(question);
    const QStringView option = QStringView(id).mid(question + 1);
    if (option.startsWith(u"radius=")) request.radius = std::clamp(option.mid(7).toInt(), 0, 512);
    if (option.startsWith(u"blur=")) request.blur = std::clamp(option.mid(5).toDouble(), 0.0, 64.0);
  }
  request.source = QUrl::fromPercentEncoding(encoded.toUtf8());
  return request;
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

QCoro::Task<> answer(CoverArt &art, Request request, QSize size, std::shared_ptr<ResponseLink> link) {
  std::optional<QImage> image = art.cachedProvider(request.source);
  if (!image) image = co_await art.loadImage(request.source);
  QImage shown;
  if (image) {
    // Scaling a large picture down takes a while: not on the user-interface thread.
    // (A named future: GCC 12 destroys temporaries of a co_await expression twice.)
    QFuture<QImage> shaping = Workers::run([picture = *image, size, radius = request.radius, blur = request.blur] {
      return blurred(roundedCorners(coverSquare(picture, size), radius), blur);
    });
    shown = co_await shaping;
  }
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
  const Request request = parseId(id);
  CoverArt *art = &m_art;
  // Called on the image loader's thread: the cover cache belongs to the user-interface thread.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [art, request, requestedSize, link] {
        Guarded::run(answer(*art, request, requestedSize, link), QStringLiteral("ArtworkImageProvider"));
      },
      Qt::QueuedConnection);
  return response;
}
