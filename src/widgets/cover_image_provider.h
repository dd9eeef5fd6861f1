#pragma once

#include <QQuickAsyncImageProvider>

// "image://cover/<percent-encoded source>": the embedded cover of a local file through the
// process-wide CoverArt cache, scaled to the requested size. Sources without a picture
// (addresses included, never fetched) answer an empty image, and the view shows its
// placeholder.
class CoverImageProvider : public QQuickAsyncImageProvider {
 public:
  QQuickImageResponse *requestImageResponse(const QString &id, const QSize &requestedSize) override;
};
