#pragma once

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include <vector>

// Shadows, glows and gradient fills of rounded rectangles, and the blur of the player's
// backdrop, worked out once on the CPU for their size and kept as a picture. They look the same
// under every renderer (the CPU renderer draws no shader effects) and cost nothing per frame.
// The figures follow the toolkit's Gaussian blur, drop shadow and rectangular glow effects, so
// the pictures match what those draw for the same settings.
namespace SoftShapes {

// One pass of a blur: 2 * taps + 1 samples `spread` pixels apart, weighted by a Gaussian of
// `deviation` samples, the weights summing to one.
struct Kernel {
  int taps = 0;
  double spread = 1.0;
  std::vector<float> weights;  // taps * 2 + 1, from -taps to +taps
};

// The toolkit blur's kernel for `radius` (pixels reached) and `samples`: samples / 2 taps each
// side, spread to reach the radius, of deviation (radius + 1) / 3.3333 unless given.
Kernel effectKernel(double radius, int samples, double deviation = -1);

// A picture of `width` x `height` one-channel values (row after row).
struct Plane {
  int width = 0;
  int height = 0;
  std::vector<float> values;
  float at(int x, int y) const { return values[size_t(y) * size_t(width) + size_t(x)]; }
};

enum class Edge { Transparent, Clamp };

// `plane` blurred along its rows (`horizontal`) or columns by `kernel`, sampling between
// pixels as a texture does (linear). Beyond the edge: nothing, or the edge pixel repeated.
// Each result is divided by `thickness` and clamped to [0, 1] when `thickness` > 0.
Plane blurPass(const Plane &plane, const Kernel &kernel, bool horizontal, Edge edge, float thickness = 0);

// The coverage of a rounded rectangle of `width` x `height` with corners of `radius`, drawn
// at (`left`, `top`) in a plane of `planeWidth` x `planeHeight`, edges smoothed.
Plane roundedCoverage(int planeWidth, int planeHeight, double left, double top, double width, double height,
                      double radius);

// `image` (premultiplied) blurred by `kernel` both ways, the edge pixels repeated beyond the
// edges.
QImage blurredPicture(const QImage &image, const Kernel &kernel);

// A rounded rectangle's shadow, as the drop shadow effect casts it (its radius and samples).
struct Shadow {
  double cornerRadius = 0;
  double radius = 4;
  int samples = 9;
  double horizontalOffset = 0;
  double verticalOffset = 0;
};

// How far the shadow's picture reaches beyond the shape on each side.
int shadowMargin(const Shadow &shadow);

// The shadow's strength over a picture of `pixels` (the shape and `shadowMargin` around it, at
// the screen's pixel ratio `ratio`). With `compact`, a long side is worked out only at its ends
// and its middle repeated (the same result, at a fraction of the work).
Plane shadowStrength(QSize pixels, double ratio, const Shadow &shadow, bool compact = true);

}  // namespace SoftShapes

// A painted item that keeps its picture until its size or a setting changes.
class SoftShapeItem : public QQuickPaintedItem {
  Q_OBJECT

 public:
  explicit SoftShapeItem(QQuickItem *parent = nullptr);
  void paint(QPainter *painter) override;

 protected:
  // The picture for `pixels` (the item's size at the screen's pixel ratio `ratio`).
  virtual QImage draw(QSize pixels, qreal ratio) const = 0;
  void changed();
  // Sets `field` to `value`; true (and the picture to be drawn again) when that changed it.
  template <typename T>
  bool assign(T &field, const T &value) {
    if (field == value) return false;
    field = value;
    changed();
    return true;
  }
  void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

 private:
  QImage m_picture;
  bool m_stale = true;
};

// The shadow of a rounded rectangle, as the drop shadow effect casts it. Fill the shape's own
// rectangle with anchors.margins: -margin (the shadow reaches that far out); the shape is the
// part inside the margins.
class RoundedShadow : public SoftShapeItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(qreal cornerRadius MEMBER m_cornerRadius WRITE setCornerRadius NOTIFY cornerRadiusChanged)
  Q_PROPERTY(qreal radius MEMBER m_radius WRITE setRadius NOTIFY radiusChanged)
  Q_PROPERTY(int samples MEMBER m_samples WRITE setSamples NOTIFY samplesChanged)
  Q_PROPERTY(QColor color MEMBER m_color WRITE setColor NOTIFY colorChanged)
  Q_PROPERTY(qreal horizontalOffset MEMBER m_horizontalOffset WRITE setHorizontalOffset NOTIFY horizontalOffsetChanged)
  Q_PROPERTY(qreal verticalOffset MEMBER m_verticalOffset WRITE setVerticalOffset NOTIFY verticalOffsetChanged)
  Q_PROPERTY(int margin READ margin NOTIFY marginChanged)

 public:
  using SoftShapeItem::SoftShapeItem;
  int margin() const;
  void setCornerRadius(qreal value) {
    if (assign(m_cornerRadius, value)) { emit cornerRadiusChanged(); emit marginChanged(); }
  }
  void setRadius(qreal value) {
    if (assign(m_radius, value)) { emit radiusChanged(); emit marginChanged(); }
  }
  void setSamples(int value) {
    if (assign(m_samples, value)) { emit samplesChanged(); emit marginChanged(); }
  }
  void setColor(const QColor &value) {
    if (assign(m_color, value)) { emit colorChanged(); emit marginChanged(); }
  }
  void setHorizontalOffset(qreal value) {
    if (assign(m_horizontalOffset, value)) { emit horizontalOffsetChanged(); emit marginChanged(); }
  }
  void setVerticalOffset(qreal value) {
    if (assign(m_verticalOffset, value)) { emit verticalOffsetChanged(); emit marginChanged(); }
  }

 signals:
  void cornerRadiusChanged();
  void radiusChanged();
  void samplesChanged();
  void colorChanged();
  void horizontalOffsetChanged();
  void verticalOffsetChanged();
  void marginChanged();

 protected:
  QImage draw(QSize pixels, qreal ratio) const override;

 private:
  qreal m_cornerRadius = 0;
  qreal m_radius = 4;
  int m_samples = 9;
  QColor m_color = Qt::black;
  qreal m_horizontalOffset = 0;
  qreal m_verticalOffset = 0;
};

// The glow around a rounded rectangle, as the rectangular glow effect draws it. Give it the
// shape's size and fill the shape's own rectangle with anchors.margins: -margin.
class RoundedGlow : public SoftShapeItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(qreal glowRadius MEMBER m_glowRadius WRITE setGlowRadius NOTIFY glowRadiusChanged)
  Q_PROPERTY(qreal spread MEMBER m_spread WRITE setSpread NOTIFY spreadChanged)
  Q_PROPERTY(qreal cornerRadius MEMBER m_cornerRadius WRITE setCornerRadius NOTIFY cornerRadiusChanged)
  Q_PROPERTY(QColor color MEMBER m_color WRITE setColor NOTIFY colorChanged)
  Q_PROPERTY(QSizeF shapeSize MEMBER m_shapeSize WRITE setShapeSize NOTIFY shapeSizeChanged)
  Q_PROPERTY(qreal margin READ margin NOTIFY marginChanged)

 public:
  using SoftShapeItem::SoftShapeItem;
  // How far the glow reaches beyond the shape: its radius and its corners' (as clamped).
  qreal margin() const { return m_glowRadius + cornerRadiusUsed(); }
  void setGlowRadius(qreal value) {
    if (assign(m_glowRadius, value)) { emit glowRadiusChanged(); emit marginChanged(); }
  }
  void setSpread(qreal value) {
    if (assign(m_spread, value)) { emit spreadChanged(); emit marginChanged(); }
  }
  void setCornerRadius(qreal value) {
    if (assign(m_cornerRadius, value)) { emit cornerRadiusChanged(); emit marginChanged(); }
  }
  void setColor(const QColor &value) {
    if (assign(m_color, value)) { emit colorChanged(); emit marginChanged(); }
  }
  void setShapeSize(QSizeF value) {
    if (assign(m_shapeSize, value)) { emit shapeSizeChanged(); emit marginChanged(); }
  }

 signals:
  void glowRadiusChanged();
  void spreadChanged();
  void cornerRadiusChanged();
  void colorChanged();
  void shapeSizeChanged();
  void marginChanged();

 protected:
  QImage draw(QSize pixels, qreal ratio) const override;

 private:
  // The corner radius within what the shape allows: half its shorter side plus the glow.
  qreal cornerRadiusUsed() const;
  qreal m_glowRadius = 0;
  qreal m_spread = 0;
  qreal m_cornerRadius = 0;
  QColor m_color = Qt::white;
  QSizeF m_shapeSize;
};

// A rounded rectangle filled by a gradient from its top left corner (`from`) to its bottom
// right (`to`).
class DiagonalFill : public SoftShapeItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(qreal radius MEMBER m_radius WRITE setRadius NOTIFY radiusChanged)
  Q_PROPERTY(QColor from MEMBER m_from WRITE setFrom NOTIFY fromChanged)
  Q_PROPERTY(QColor to MEMBER m_to WRITE setTo NOTIFY toChanged)

 public:
  using SoftShapeItem::SoftShapeItem;
  void setRadius(qreal value) {
    if (assign(m_radius, value)) { emit radiusChanged(); }
  }
  void setFrom(const QColor &value) {
    if (assign(m_from, value)) { emit fromChanged(); }
  }
  void setTo(const QColor &value) {
    if (assign(m_to, value)) { emit toChanged(); }
  }

 signals:
  void radiusChanged();
  void fromChanged();
  void toChanged();

 protected:
  QImage draw(QSize pixels, qreal ratio) const override;

 private:
  qreal m_radius = 0;
  QColor m_from = Qt::white;
  QColor m_to = Qt::black;
};
