#pragma once

#include "services/preference_keys.h"
#include <QColor>
#include <QLinearGradient>
#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cmath>
#include <optional>

class PreferenceStore;

namespace Theme {
Q_NAMESPACE

// The page background style; the index is what is stored.
enum class BackgroundStyle { classic = 0, amoled = 1, gradient = 2 };
Q_ENUM_NS(BackgroundStyle)

// The colour every screen paints behind its body: black for amoled, else 0xFF121212.
QColor pageColor(BackgroundStyle style);
// Cards, the title bar, boxes on the pages: 0xFF101010 for amoled, else 0xFF181818.
QColor cardColor(BackgroundStyle style);

// Each channel (alpha, red, green, blue) a + (b - a) * t, rounded to the nearest 8-bit value.
QColor lerp(const QColor &a, const QColor &b, double t);
// Keeps red, green and blue and replaces the alpha by `alpha` (0..1).
QColor withAlpha(const QColor &color, double alpha);
// Relative luminance (sRGB channels linearised, 0.2126 R + 0.7152 G + 0.0722 B), 0..1.
double relativeLuminance(const QColor &color);
// The foreground for text and icons on `background`: black when its relative luminance is
// above 0.5, else white.
QColor contrastColor(const QColor &background);

}  // namespace Theme

using BackgroundStyle = Theme::BackgroundStyle;

// The colours and sizes of the navigation bar. A value: fromAccent and copyWith return new ones.
struct VirelNavTheme {
  Q_GADGET
  Q_PROPERTY(QColor barColor MEMBER barColor)
  Q_PROPERTY(QColor barBorder MEMBER barBorder)
  Q_PROPERTY(double barRadius MEMBER barRadius)
  Q_PROPERTY(QColor indicator MEMBER indicator)
  Q_PROPERTY(QColor glow MEMBER glow)
  Q_PROPERTY(double glowBlur MEMBER glowBlur)
  Q_PROPERTY(QColor inactiveIcon MEMBER inactiveIcon)
  Q_PROPERTY(QColor inactiveLabel MEMBER inactiveLabel)
  Q_PROPERTY(QColor activeIcon MEMBER activeIcon)
  Q_PROPERTY(QColor activeLabel MEMBER activeLabel)
  Q_PROPERTY(QColor searchFill MEMBER searchFill)
  Q_PROPERTY(QColor searchHint MEMBER searchHint)
  Q_PROPERTY(QColor searchText MEMBER searchText)
  Q_PROPERTY(QColor searchIcon MEMBER searchIcon)

 public:
  QColor barColor = QColor::fromRgba(0xFF000000);
  QColor barBorder = QColor::fromRgba(0x33FFFFFF);
  double barRadius = 32.0;
  QColor indicator = QColor::fromRgba(0xFF8A5CF6);
  QColor glow = QColor::fromRgba(0x66C084FC);
  double glowBlur = 22.0;
  QColor inactiveIcon = QColor::fromRgba(0xFF9E9E9E);
  QColor inactiveLabel = QColor::fromRgba(0xFF9E9E9E);
  QColor activeIcon = QColor::fromRgba(0xFFFFFFFF);
  QColor activeLabel = QColor::fromRgba(0xFFFFFFFF);
  QColor searchFill = QColor::fromRgba(0xFF241B38);
  QColor searchHint = QColor::fromRgba(0xFFB9AFCE);
  QColor searchText = QColor::fromRgba(0xFFFFFFFF);
  QColor searchIcon = QColor::fromRgba(0xFFC39BFF);

  // The fields copyWith may replace; unset ones keep their value.
  struct Changes {
    std::optional<QColor> barColor = {};
    std::optional<QColor> barBorder = {};
    std::optional<double> barRadius = {};
    std::optional<QColor> indicator = {};
    std::optional<QColor> glow = {};
    std::optional<double> glowBlur = {};
    std::optional<QColor> inactiveIcon = {};
    std::optional<QColor> inactiveLabel = {};
    std::optional<QColor> activeIcon = {};
    std::optional<QColor> activeLabel = {};
    std::optional<QColor> searchFill = {};
    std::optional<QColor> searchHint = {};
    std::optional<QColor> searchText = {};
    std::optional<QColor> searchIcon = {};
  };

  // The defaults with the four accent-dependent fields made from `accent`: the indicator,
  // the glow, the search field's fill and its icon.
  static VirelNavTheme fromAccent(const QColor &accent);
  VirelNavTheme copyWith(const Changes &changes) const;
  // Field name -> value, for views.
  QVariantMap toVariantMap() const;

  bool operator==(const VirelNavTheme &) const = default;
};

// The five appearance settings. Every setter changes the field, notifies (so the window
// restyles at once) and then writes the global preference key; `load` reads all five once
// at start-up.
class ThemeController : public QObject {
  Q_OBJECT
  Q_PROPERTY(QColor accentColor READ accentColor NOTIFY changed)
  Q_PROPERTY(double scale READ scale NOTIFY changed)
  Q_PROPERTY(double appliedScale READ appliedScale NOTIFY changed)
  Q_PROPERTY(bool showArtwork READ showArtwork NOTIFY changed)
  Q_PROPERTY(Theme::BackgroundStyle backgroundStyle READ backgroundStyle NOTIFY changed)
  Q_PROPERTY(double tileRadius READ tileRadius NOTIFY changed)
  Q_PROPERTY(QColor pageColor READ pageColor NOTIFY changed)
  Q_PROPERTY(QColor cardColor READ cardColor NOTIFY changed)
  Q_PROPERTY(QColor accentContrastColor READ accentContrastColor NOTIFY changed)
  Q_PROPERTY(bool hasBackgroundGradient READ hasBackgroundGradient NOTIFY changed)
  Q_PROPERTY(QVariantList backgroundGradientStops READ backgroundGradientStops NOTIFY changed)
  Q_PROPERTY(QVariantMap navTheme READ navThemeMap NOTIFY changed)

 public:
  static constexpr const char *kAccentColorKey = PreferenceKeys::kAccentColor.name;
  static constexpr const char *kScaleKey = PreferenceKeys::kUiScale.name;
  static constexpr const char *kShowArtworkKey = PreferenceKeys::kShowArtwork.name;
  static constexpr const char *kBackgroundStyleKey = PreferenceKeys::kBackgroundStyle.name;
  static constexpr const char *kTileRadiusKey = PreferenceKeys::kTileRadius.name;

  static constexpr QRgb kDefaultAccent = 0xFF1DB954;
  static constexpr double kDefaultScale = 1.0;
  static constexpr double kDefaultTileRadius = 8.0;
  static constexpr double kMinScale = 0.8;
  static constexpr double kMaxScale = 1.5;
  static constexpr double kMinTileRadius = 0.0;
  static constexpr double kMaxTileRadius = 24.0;

  // Sets the defaults; reads nothing. `store` nullptr = the process-wide store, fetched
  // when first needed.
  explicit ThemeController(PreferenceStore *store = nullptr, QObject *parent = nullptr);

  QColor accentColor() const { return m_accentColor; }
  double scale() const { return m_scale; }
  // The text scale the views apply: the stored scale clamped to 0.8..1.5 (1.0 when it is not a
  // number), so a value written by other means never makes text vanish or overflow. The
  // stored value itself is kept as it is.
  double appliedScale() const { return std::isfinite(m_scale) ? std::clamp(m_scale, kMinScale, kMaxScale) : kDefaultScale; }
  bool showArtwork() const { return m_showArtwork; }
  BackgroundStyle backgroundStyle() const { return m_backgroundStyle; }
  double tileRadius() const { return m_tileRadius; }

  QColor pageColor() const { return Theme::pageColor(m_backgroundStyle); }
  QColor cardColor() const { return Theme::cardColor(m_backgroundStyle); }
  QColor accentContrastColor() const { return Theme::contrastColor(m_accentColor); }
  VirelNavTheme navTheme() const { return VirelNavTheme::fromAccent(m_accentColor); }
  QVariantMap navThemeMap() const { return navTheme().toVariantMap(); }

  // The page gradient of the gradient style, top centre to bottom centre over the item's
  // bounding box; none for the other styles.
  std::optional<QLinearGradient> backgroundGradient() const;
  bool hasBackgroundGradient() const { return m_backgroundStyle == BackgroundStyle::gradient; }
  // The gradient's stops for views: a list of {position, color} maps; empty when none.
  QVariantList backgroundGradientStops() const;

  // Reads the five keys (missing or wrongly typed values give the defaults; a stored scale
  // is used unchanged; a stored radius is clamped to 0..24; a style index outside 0..2 is
  // ignored), then notifies once.
  QCoro::Task<> load();

  QCoro::Task<> setAccentColor(QColor color);
  QCoro::Task<> setScale(double scale);  // clamped to 0.8..1.5
  QCoro::Task<> setShowArtwork(bool show);
  QCoro::Task<> setBackgroundStyle(BackgroundStyle style);
  QCoro::Task<> setTileRadius(double radius);  // clamped to 0..24

 signals:
  void changed();

 private:
  PreferenceStore *store();

  PreferenceStore *m_store;
  QColor m_accentColor = QColor::fromRgba(kDefaultAccent);
  double m_scale = kDefaultScale;
  bool m_showArtwork = true;
  BackgroundStyle m_backgroundStyle = BackgroundStyle::classic;
  double m_tileRadius = kDefaultTileRadius;
};
