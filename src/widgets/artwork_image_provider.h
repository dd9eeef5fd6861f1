#pragma once

#include <QQuickAsyncImageProvider>

class CoverArt;

// Serves cover pictures to QML image views: "image://artwork/<percent-encoded source>", with
// "?radius=<px>" for rounded corners or "?blur=<deviation in px>" for a blurred copy. A cached picture is answered at once; otherwise the
// source is read through CoverArt (on the user-interface thread's terms, with the parsing off
// it). A source without a picture, or a network address, gives an empty answer (no error) so
// that the view shows its placeholder. The picture comes scaled and cropped to cover the
// requested square, its corners rounded off when asked, both done off the user-interface thread.
class ArtworkImageProvider : public QQuickAsyncImageProvider {
 public:
  static constexpr const char *kName = "artwork";

  explicit ArtworkImageProvider(CoverArt &art);

  QQuickImageResponse *requestImageResponse(const QString &id, const QSize &requestedSize) override;

 private:
  CoverArt &m_art;
};
