/*
 * Works on planes of float values: a rounded shape is drawn as coverage, blurred along rows and
 * then columns, and tinted into a premultiplied picture. The glow skips the blur and computes its
 * strength from each pixel's distance to the sides, while the diagonal fill paints a gradient
 * directly. The items at the end keep the resulting picture; a changed setting or size marks it
 * stale, and the next paint calls the subclass's draw in device pixels. Sizes in item units are
 * therefore multiplied by the pixel ratio before they meet a plane.
 */
#include "widgets/soft_shapes.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>

namespace SoftShapes {

// A radius of 4 with 9 samples gives 4 taps each side, a spread of 1 pixel and a deviation of 5 /
// 3.3333, about 1.5. Without taps or radius the kernel is a single weight of 1, which leaves a
// plane as it was.
Kernel effectKernel(double radius, int samples, double deviation) {
  Kernel kernel;
  kernel.taps = std::max(0, samples / 2);
  if (kernel.taps == 0 || radius <= 0) {
    kernel.taps = 0;
    kernel.weights = {1.0f};
    return kernel;
  }
  if (deviation <= 0) deviation = (radius + 1.0) / 3.3333;
  // Keeps a tiny given deviation from making the divisor below vanish. The middle tap always
  // weighs 1 before scaling, so the sum is never zero.
  deviation = std::max(deviation, 0.00001);
  kernel.spread = radius / kernel.taps;
  double sum = 0;
  std::vector<double> raw;
  for (int r = -kernel.taps; r <= kernel.taps; ++r) {
    raw.push_back(std::exp(-double(r) * r / (2.0 * deviation * deviation)));
    sum += raw.back();
  }
  for (double weight : raw) kernel.weights.push_back(float(weight / sum));
  return kernel;
}

// A two-dimensional blur is two calls, one per direction, the second on the result of the first.
// That costs two short rows of taps per pixel instead of a whole square of them.
Plane blurPass(const Plane &plane, const Kernel &kernel, bool horizontal, Edge edge, float thickness) {
  Plane out{plane.width, plane.height, std::vector<float>(plane.values.size(), 0.0f)};
  const int length = horizontal ? plane.width : plane.height;
  const int lines = horizontal ? plane.height : plane.width;
  // Also protects the clamp in `sample`, whose upper bound would be -1 for an empty line.
  if (length == 0 || lines == 0) return out;
  std::vector<float> line(static_cast<size_t>(length), 0.0f);
  // Each tap's offset in whole pixels and the share of the next pixel (sampling between them).
  std::vector<int> whole;
  // Rounding down keeps the share positive on the negative side too: an offset of -1.5 becomes
  // pixel -2 with a share of 0.5, halfway between pixels -2 and -1.
  std::vector<float> fraction;
  for (int r = -kernel.taps; r <= kernel.taps; ++r) {
    const double offset = r * kernel.spread;
    const double floor = std::floor(offset);
    whole.push_back(int(floor));
    fraction.push_back(float(offset - floor));
  }
  // The two edge modes differ only here: transparent edges fade the result near the border,
  // clamped ones hold the border's value.
  auto sample = [&](int at) -> float {
    if (at < 0 || at >= length) {
      if (edge == Edge::Transparent) return 0.0f;
      at = std::clamp(at, 0, length - 1);
    }
    return line[size_t(at)];
  };
  for (int l = 0; l < lines; ++l) {
    // The row or column is copied into one buffer, so the loop below is the same for both
    // directions.
    for (int i = 0; i < length; ++i)
      line[size_t(i)] = horizontal ? plane.at(i, l) : plane.at(l, i);
    for (int i = 0; i < length; ++i) {
      float sum = 0;
      for (size_t t = 0; t < kernel.weights.size(); ++t) {
        const int at = i + whole[t];
        const float f = fraction[t];
        const float value = f == 0.0f ? sample(at) : sample(at) * (1.0f - f) + sample(at + 1) * f;
        sum += kernel.weights[t] * value;
      }
      // Dividing by a thickness just under 1 lifts the values slightly: with 0.98, a sum of 0.49
      // becomes 0.5, and 0.98 or more becomes full strength.
      if (thickness > 0) sum = std::clamp(sum / thickness, 0.0f, 1.0f);
      const size_t index = horizontal ? size_t(l) * size_t(plane.width) + size_t(i) : size_t(i) * size_t(plane.width) + size_t(l);
      out.values[index] = sum;
    }
  }
  return out;
}

Plane roundedCoverage(int planeWidth, int planeHeight, double left, double top, double width, double height,
                      double radius) {
  Plane plane{planeWidth, planeHeight, std::vector<float>(size_t(std::max(0, planeWidth)) * size_t(std::max(0, planeHeight)), 0.0f)};
  if (planeWidth <= 0 || planeHeight <= 0 || width <= 0 || height <= 0) return plane;
  QImage mask(planeWidth, planeHeight, QImage::Format_Alpha8);
  // A new QImage holds undefined memory, so what the shape does not cover must be cleared first.
  mask.fill(0);
  {
    // The inner block ends the painter before the mask's pixels are read.
    QPainter painter(&mask);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    // Corners larger than half the shorter side cannot fit; at that limit the short ends become
    // half circles.
    const double r = std::clamp(radius, 0.0, std::min(width, height) / 2);
    painter.drawRoundedRect(QRectF(left, top, width, height), r, r);
  }
  for (int y = 0; y < planeHeight; ++y) {
    const uchar *row = mask.constScanLine(y);
    for (int x = 0; x < planeWidth; ++x) plane.values[size_t(y) * size_t(planeWidth) + size_t(x)] = row[x] / 255.0f;
  }
  return plane;
}

QImage blurredPicture(const QImage &image, const Kernel &kernel) {
  if (image.isNull()) return image;
  // Blurring premultiplied values weighs each colour by its alpha, so the hidden colour of
  // transparent pixels does not bleed into their neighbours.
  const QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const int w = source.width(), h = source.height();
  Plane channels[4];
  for (Plane &channel : channels) channel = Plane{w, h, std::vector<float>(size_t(w) * size_t(h))};
  for (int y = 0; y < h; ++y) {
    const auto *row = reinterpret_cast<const QRgb *>(source.constScanLine(y));
    for (int x = 0; x < w; ++x) {
      const size_t i = size_t(y) * size_t(w) + size_t(x);
      channels[0].values[i] = float(qRed(row[x]));
      channels[1].values[i] = float(qGreen(row[x]));
      channels[2].values[i] = float(qBlue(row[x]));
      channels[3].values[i] = float(qAlpha(row[x]));
    }
  }
  // The channels keep their 0 to 255 range, so no thickness is passed: its clamp to 1 would
  // flatten them.
  for (Plane &channel : channels)
    channel = blurPass(blurPass(channel, kernel, true, Edge::Clamp), kernel, false, Edge::Clamp);
  QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
  auto channel = [](float value) { return int(std::lround(std::clamp(value, 0.0f, 255.0f))); };
  for (int y = 0; y < h; ++y) {
    auto *row = reinterpret_cast<QRgb *>(out.scanLine(y));
    for (int x = 0; x < w; ++x) {
      const size_t i = size_t(y) * size_t(w) + size_t(x);
      const int a = channel(channels[3].values[i]);
      // In a premultiplied pixel no colour may exceed its alpha, so each one is capped after
      // rounding.
      row[x] = qRgba(std::min(a, channel(channels[0].values[i])), std::min(a, channel(channels[1].values[i])),
                     std::min(a, channel(channels[2].values[i])), a);
    }
  }
  return out;
}

}  // namespace SoftShapes

namespace {

using namespace SoftShapes;

// A picture of `alpha` in `color` (premultiplied).
QImage tinted(const Plane &alpha, const QColor &color) {
  // Expects strengths from 0 to 1. Opaque red at a strength of 0.5 becomes red 128 with alpha 128.
  QImage out(alpha.width, alpha.height, QImage::Format_ARGB32_Premultiplied);
  const float r = float(color.redF() * color.alphaF()), g = float(color.greenF() * color.alphaF()),
              b = float(color.blueF() * color.alphaF()), a = float(color.alphaF());
  for (int y = 0; y < alpha.height; ++y) {
    auto *row = reinterpret_cast<QRgb *>(out.scanLine(y));
    for (int x = 0; x < alpha.width; ++x) {
      const float v = alpha.at(x, y);
      row[x] = qRgba(int(std::lround(r * v * 255)), int(std::lround(g * v * 255)), int(std::lround(b * v * 255)),
                     int(std::lround(a * v * 255)));
    }
  }
  return out;
}

// `plane` widened to `width` by repeating its column `at` (and likewise for rows): a long
// shape's middle is the same all along, so only its ends need working out.
Plane stretched(const Plane &plane, int width, int height, int atX, int atY) {
  // The inner function maps a position in the full length to one in the compact plane. From 5 to 9
  // pixels with `at` 2, positions 0 and 1 stay, 2 to 5 all read 2, and 6 to 8 read 2 to 4. When
  // both lengths are equal, each position maps to itself.
  Plane out{width, height, std::vector<float>(size_t(width) * size_t(height))};
  auto source = [](int i, int full, int compact, int at) {
    const int tail = compact - at;  // pixels from `at` to the end
    if (i < at) return i;
    if (i >= full - tail) return i - (full - compact);
    return at;
  };
  for (int y = 0; y < height; ++y) {
    const int sy = source(y, height, plane.height, atY);
    for (int x = 0; x < width; ++x)
      out.values[size_t(y) * size_t(width) + size_t(x)] = plane.at(source(x, width, plane.width, atX), sy);
  }
  return out;
}

float linearstep(float e0, float e1, float x) {
  // Equal edges make a hard step instead of a division by zero.
  if (e1 == e0) return x < e0 ? 0.0f : 1.0f;
  return std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
}

float smoothstep(float e0, float e1, float x) {
  const float t = linearstep(e0, e1, x);
  // Eases the straight ramp so that it starts and ends flat; 0.25 becomes about 0.16, while 0.5
  // stays 0.5.
  return t * t * (3.0f - 2.0f * t);
}

}  // namespace

namespace SoftShapes {

// All sides get the same margin, from the larger offset, so the shape stays centred in the
// picture. With 9 samples and offsets of 0 and 2.5 it is 4 + 3 = 7.
int shadowMargin(const Shadow &shadow) {
  return std::max(0, shadow.samples / 2) +
         int(std::ceil(std::max(std::abs(shadow.horizontalOffset), std::abs(shadow.verticalOffset))));
}

// Draws the shape moved by its offset, blurs it, widens the result to the full size if it was
// worked out compactly, and last cuts off what lies too far out.
Plane shadowStrength(QSize pixels, double ratio, const Shadow &shadow, bool compact) {
  // Radius and samples both grow with the ratio, so the blur covers the same distance on the item:
  // at a ratio of 2, radius 4 and 9 samples become 8 and 18.
  const Kernel kernel = effectKernel(shadow.radius * ratio, int(shadow.samples * ratio));
  const double m = shadowMargin(shadow) * ratio;
  // Offsets are rounded in item units before scaling, so the shadow moves by whole units at every
  // ratio.
  const double dx = std::round(shadow.horizontalOffset) * ratio, dy = std::round(shadow.verticalOffset) * ratio;
  const double corner = shadow.cornerRadius * ratio;
  // The farthest pixel the kernel can read from, plus two for sampling between pixels and the
  // smoothed edge.
  const int reach = int(std::ceil(kernel.taps * kernel.spread)) + 2;
  // A long side is worked out at a length just past where its ends stop mattering.
  const int sideX = int(std::ceil(m + std::abs(dx) + corner)) + reach;
  // An end holds the margin, the offset, the corner and the blur's reach. Past that, the
  // neighbours a pixel reads along this side are alike.
  const int sideY = int(std::ceil(m + std::abs(dy) + corner)) + reach;
  const int compactW = compact ? std::min(pixels.width(), 2 * sideX + 1) : pixels.width();
  // Two ends and one middle pixel, which `stretched` repeats. A side already shorter than this is
  // worked out in full.
  const int compactH = compact ? std::min(pixels.height(), 2 * sideY + 1) : pixels.height();
  // Comes down to the compact width less both margins: the shape loses as much length as the
  // plane, so its ends keep their distance from the borders.
  const double shapeW = pixels.width() - 2 * m - (pixels.width() - compactW);
  const double shapeH = pixels.height() - 2 * m - (pixels.height() - compactH);
  const Plane coverage = roundedCoverage(compactW, compactH, m + dx, m + dy, shapeW, shapeH, corner);
  constexpr float kThickness = 0.98f;  // the effect's, with no spread
  Plane strength = blurPass(blurPass(coverage, kernel, true, Edge::Transparent, kThickness), kernel, false,
                            Edge::Transparent, kThickness);
  if (compactW != pixels.width() || compactH != pixels.height())
    strength = stretched(strength, pixels.width(), pixels.height(), compactW / 2, compactH / 2);
  // The effect shows its shadow up to its kernel's number of taps beyond the shape.
  const double shown = (shadow.samples / 2) * ratio;
  // Measured on the full picture, so the cut must come after the stretching; cutting the compact
  // plane would use the wrong far sides.
  const QRectF area(m + dx - shown, m + dy - shown, pixels.width() - 2 * m + 2 * shown, pixels.height() - 2 * m + 2 * shown);
  // A pixel belongs to the area when its centre lies inside.
  for (int y = 0; y < strength.height; ++y)
    for (int x = 0; x < strength.width; ++x)
      if (!area.contains(QPointF(x + 0.5, y + 0.5))) strength.values[size_t(y) * size_t(strength.width) + size_t(x)] = 0;
  return strength;
}

}  // namespace SoftShapes

SoftShapeItem::SoftShapeItem(QQuickItem *parent) : QQuickPaintedItem(parent) {}

void SoftShapeItem::paint(QPainter *painter) {
  // Without a window the picture is drawn at one pixel per unit.
  const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
  const QSize pixels(int(std::ceil(width() * ratio)), int(std::ceil(height() * ratio)));
  if (pixels.isEmpty()) return;
  // The size is compared as well as the flag because a new pixel ratio changes the size in pixels
  // without a call to changed().
  if (m_stale || m_picture.size() != pixels) {
    m_picture = draw(pixels, ratio);
    m_stale = false;
  }
  // The picture is drawn into the item's own units, which brings its device pixels back to the
  // item's size.
  painter->drawImage(QRectF(0, 0, width(), height()), m_picture);
}

// Only marks and schedules: several settings changed before the next paint cost one drawing.
void SoftShapeItem::changed() {
  m_stale = true;
  update();
}

void SoftShapeItem::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) {
  QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
  // A mere move keeps the picture.
  if (newGeometry.size() != oldGeometry.size()) changed();
}

// The values are matched to Shadow's fields by position, here and in draw, so both lists must
// follow the order of that struct.
int RoundedShadow::margin() const {
  return shadowMargin({m_cornerRadius, m_radius, m_samples, m_horizontalOffset, m_verticalOffset});
}

QImage RoundedShadow::draw(QSize pixels, qreal ratio) const {
  return tinted(shadowStrength(pixels, ratio, {m_cornerRadius, m_radius, m_samples, m_horizontalOffset, m_verticalOffset}),
                m_color);
}

// A 40 x 20 shape with a glow of 5 allows at most 10 + 5 = 15, so a corner radius of 30 counts as
// 15. A negative one counts as 0.
qreal RoundedGlow::cornerRadiusUsed() const {
  const qreal most = std::min(m_shapeSize.width(), m_shapeSize.height()) / 2 + m_glowRadius;
  return std::max<qreal>(0, std::min(m_cornerRadius, most));
}

QImage RoundedGlow::draw(QSize pixels, qreal ratio) const {
  const double w = pixels.width() / ratio, h = pixels.height() / ratio;  // the effect's own size
  // A higher spread shortens the fade: at 0.5 only a quarter of the glow radius is left in it.
  const double inverse = 1.0 - m_spread;
  const float relativeX = float((inverse * inverse * m_glowRadius + cornerRadiusUsed() * 2.0) / w);
  // The same distance as a share of the height. With a 100 x 50 picture, a glow of 10, a corner
  // radius of 5 and no spread, the shares are 0.2 and 0.4, both 20 units.
  const float relativeY = float(relativeX * (w / h));
  const float spread = float(m_spread / 2.0);
  // The fade across depends only on the column and the fade down only on the row, so each is
  // worked out once and multiplied per pixel.
  std::vector<float> across(size_t(pixels.width())), down(size_t(pixels.height()));
  for (int x = 0; x < pixels.width(); ++x) {
    const float u = (x + 0.5f) / pixels.width();
    // The last argument is the distance to the nearer side as a share of the width: 0 at the edge,
    // 0.5 in the middle.
    across[size_t(x)] = smoothstep(0, relativeX, 0.5f - std::abs(0.5f - u));
  }
  for (int y = 0; y < pixels.height(); ++y) {
    const float v = (y + 0.5f) / pixels.height();
    down[size_t(y)] = smoothstep(0, relativeY, 0.5f - std::abs(0.5f - v));
  }
  Plane glow{pixels.width(), pixels.height(), std::vector<float>(size_t(pixels.width()) * size_t(pixels.height()))};
  for (int y = 0; y < pixels.height(); ++y)
    for (int x = 0; x < pixels.width(); ++x) {
      // The product rounds the corners, where both fades are low. A spread of 0.2 cuts 0.1 off
      // each end, so 0.1 gives nothing and 0.9 full strength; squaring then softens the outer
      // part.
      const float strength = linearstep(spread, 1.0f - spread, across[size_t(x)] * down[size_t(y)]);
      glow.values[size_t(y) * size_t(pixels.width()) + size_t(x)] = strength * strength;
    }
  return tinted(glow, m_color);
}

QImage DiagonalFill::draw(QSize pixels, qreal ratio) const {
  QImage out(pixels, QImage::Format_ARGB32_Premultiplied);
  // The corners outside the rounded shape are never painted and must start out transparent.
  out.fill(Qt::transparent);
  QPainter painter(&out);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  // Runs through the picture's corners in device pixels, so the direction follows the item's
  // proportions and is 45 degrees only for a square.
  QLinearGradient gradient(0, 0, pixels.width(), pixels.height());
  gradient.setColorAt(0, m_from);
  gradient.setColorAt(1, m_to);
  painter.setBrush(gradient);
  // The radius is in item units, unlike the picture, so it is scaled first and then held to half
  // the shorter side.
  const double r = std::clamp(m_radius * ratio, 0.0, std::min(pixels.width(), pixels.height()) / 2.0);
  painter.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(pixels)), r, r);
  return out;
}
