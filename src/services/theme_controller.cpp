/*
 * Turns a handful of appearance settings into the colours and sizes the views use. The Theme
 * helpers do the channel arithmetic without state, VirelNavTheme builds the navigation bar's
 * palette from the accent, and ThemeController holds the settings and computes the rest on
 * request. No derived colour is cached, so emitting changed is enough to make bound views read
 * fresh values. load and the setters therefore assign their fields first and emit afterwards.
 */
#include "services/theme_controller.h"

#include "services/preference_store.h"

#include <QMetaProperty>

#include <algorithm>
#include <cmath>

namespace Theme {

namespace {

// Also the base of the search field's fill in fromAccent, which mixes from this colour whatever
// the background style is.
const QColor kPageColor = QColor::fromRgba(0xFF121212);

int lerpChannel(int a, int b, double t) {
  // Rounds before clamping, so a `t` outside 0..1 extrapolates and then stops at 0 or 255. From 18
  // to 29 with t = 0.14 gives 19.54, hence 20.
  return std::clamp(static_cast<int>(std::lround(a + (b - a) * t)), 0, 255);
}

double linearChannel(int channel) {
  const double c = channel / 255.0;
  // The sRGB curve has a straight piece near black: channels 0 to 10 take the division, 11 and up
  // the power.
  return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

}  // namespace

QColor pageColor(BackgroundStyle style) {
  return style == BackgroundStyle::amoled ? QColor::fromRgba(0xFF000000) : kPageColor;
}

QColor cardColor(BackgroundStyle style) {
  return QColor::fromRgba(style == BackgroundStyle::amoled ? 0xFF101010 : 0xFF181818);
}

QColor lerp(const QColor &a, const QColor &b, double t) {
  return QColor(lerpChannel(a.red(), b.red(), t), lerpChannel(a.green(), b.green(), t),
                lerpChannel(a.blue(), b.blue(), t), lerpChannel(a.alpha(), b.alpha(), t));
}

QColor withAlpha(const QColor &color, double alpha) {
  QColor result = color.toRgb();
  // An alpha of 0.55 becomes 140.25, stored as 140; values outside 0..1 end at fully transparent
  // or opaque.
  result.setAlpha(std::clamp(static_cast<int>(std::lround(alpha * 255.0)), 0, 255));
  return result;
}

double relativeLuminance(const QColor &color) {
  const QColor rgb = color.toRgb();
  return 0.2126 * linearChannel(rgb.red()) + 0.7152 * linearChannel(rgb.green()) +
         0.0722 * linearChannel(rgb.blue());
}

QColor contrastColor(const QColor &background) {
  // The threshold applies to linear light, so the switch comes well above middle grey: grey 187
  // (about 0.497) still gets white, grey 188 (about 0.503) gets black.
  return relativeLuminance(background) > 0.5 ? QColor(Qt::black) : QColor(Qt::white);
}

}  // namespace Theme

VirelNavTheme VirelNavTheme::fromAccent(const QColor &accent) {
  const QColor white(Qt::white);
  // Designated initialisers must follow the declaration order in Changes; the fields not named
  // here stay unset and so keep their defaults.
  return VirelNavTheme{}.copyWith({
      .indicator = accent,
      .glow = Theme::withAlpha(Theme::lerp(accent, white, 0.25), 0.55),
      .searchFill = Theme::lerp(Theme::kPageColor, accent, 0.18),
      .searchIcon = Theme::lerp(accent, white, 0.15),
  });
}

VirelNavTheme VirelNavTheme::copyWith(const Changes &changes) const {
  VirelNavTheme copy = *this;
  // A set optional wins even when it holds an invalid colour, since only its presence is tested. A
  // new field needs its own line here, otherwise a change to it is silently dropped.
  copy.barColor = changes.barColor.value_or(barColor);
  copy.barBorder = changes.barBorder.value_or(barBorder);
  copy.barRadius = changes.barRadius.value_or(barRadius);
  copy.indicator = changes.indicator.value_or(indicator);
  copy.glow = changes.glow.value_or(glow);
  copy.glowBlur = changes.glowBlur.value_or(glowBlur);
  copy.inactiveIcon = changes.inactiveIcon.value_or(inactiveIcon);
  copy.inactiveLabel = changes.inactiveLabel.value_or(inactiveLabel);
  copy.activeIcon = changes.activeIcon.value_or(activeIcon);
  copy.activeLabel = changes.activeLabel.value_or(activeLabel);
  copy.searchFill = changes.searchFill.value_or(searchFill);
  copy.searchHint = changes.searchHint.value_or(searchHint);
  copy.searchText = changes.searchText.value_or(searchText);
  copy.searchIcon = changes.searchIcon.value_or(searchIcon);
  return copy;
}

QVariantMap VirelNavTheme::toVariantMap() const {
  QVariantMap map;
  const QMetaObject &meta = staticMetaObject;
  // Walks the declared Q_PROPERTY entries, so a field without one does not reach the views.
  for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i)
    map.insert(QString::fromLatin1(meta.property(i).name()), meta.property(i).readOnGadget(this));
  return map;
}

ThemeController::ThemeController(PreferenceStore *store, QObject *parent) : QObject(parent), m_store(store) {}

// The fallback is looked up on each call and not kept in m_store, so constructing a controller
// does not touch the process-wide store.
PreferenceStore *ThemeController::store() { return m_store ? m_store : PreferenceStore::instance(); }

namespace {

// The gradient style's wash: the accent faded into the page colour towards the bottom.
QGradientStops gradientStops(const QColor &accent) {
  const QColor page = Theme::pageColor(BackgroundStyle::gradient);
  // With the default accent the red channel runs 20, 19, 18 from top to bottom, the last being the
  // plain page colour.
  return {{0.0, Theme::lerp(page, accent, 0.14)}, {0.45, Theme::lerp(page, accent, 0.05)}, {1.0, page}};
}

}  // namespace

std::optional<QLinearGradient> ThemeController::backgroundGradient() const {
  if (m_backgroundStyle != BackgroundStyle::gradient) return std::nullopt;
  QLinearGradient gradient(QPointF(0.5, 0.0), QPointF(0.5, 1.0));
  // Makes the points above fractions of the painted item, so one gradient fits every size.
  gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
  gradient.setStops(gradientStops(m_accentColor));
  return gradient;
}

QVariantList ThemeController::backgroundGradientStops() const {
  QVariantList stops;
  if (m_backgroundStyle != BackgroundStyle::gradient) return stops;
  // Uses the same helper as backgroundGradient, so both forms carry identical stops.
  for (const auto &[position, color] : gradientStops(m_accentColor))
    stops.append(QVariantMap{{QStringLiteral("position"), position}, {QStringLiteral("color"), color}});
  return stops;
}

QCoro::Task<> ThemeController::load() {
  const PreferenceStore *prefs = store();
  // Narrowing to 32 bits keeps the ARGB pattern whatever the sign: 4280138068 and -14829228 both
  // give 0xFF1DB954. Without a stored value the field stays as it is.
  if (const auto accent = prefs->getInt(QString::fromLatin1(kAccentColorKey)))
    m_accentColor = QColor::fromRgba(static_cast<QRgb>(static_cast<quint32>(*accent)));
  m_scale = prefs->getDouble(QString::fromLatin1(kScaleKey)).value_or(kDefaultScale);
  m_showArtwork = prefs->getBool(QString::fromLatin1(kShowArtworkKey)).value_or(true);
  // The range is checked before the cast so that no value without an enumerator gets in; a fourth
  // style would need a higher bound.
  if (const auto style = prefs->getInt(QString::fromLatin1(kBackgroundStyleKey)); style && *style >= 0 && *style < 3)
    m_backgroundStyle = static_cast<BackgroundStyle>(*style);
  if (const auto radius = prefs->getDouble(QString::fromLatin1(kTileRadiusKey)))
    m_tileRadius = std::clamp(*radius, kMinTileRadius, kMaxTileRadius);
  emit changed();
  co_return;
}

QCoro::Task<> ThemeController::setAccentColor(QColor color) {
  m_accentColor = color.toRgb();
  emit changed();
  // rgba() is unsigned, so an opaque accent is stored as a positive number, 4280138068 for the
  // default one.
  store()->setInt(QString::fromLatin1(kAccentColorKey), static_cast<qint64>(m_accentColor.rgba()));
  co_return;
}

QCoro::Task<> ThemeController::setScale(double scale) {
  m_scale = std::clamp(scale, kMinScale, kMaxScale);
  emit changed();
  // Writes the clamped field and not the argument: setScale(3.0) stores 1.5.
  store()->setDouble(QString::fromLatin1(kScaleKey), m_scale);
  co_return;
}

QCoro::Task<> ThemeController::setShowArtwork(bool show) {
  m_showArtwork = show;
  emit changed();
  store()->setBool(QString::fromLatin1(kShowArtworkKey), m_showArtwork);
  co_return;
}

QCoro::Task<> ThemeController::setBackgroundStyle(BackgroundStyle style) {
  m_backgroundStyle = style;
  emit changed();
  // The number is the enumerator's value, so renumbering the styles would change the meaning of
  // stored settings.
  store()->setInt(QString::fromLatin1(kBackgroundStyleKey), static_cast<qint64>(m_backgroundStyle));
  co_return;
}

QCoro::Task<> ThemeController::setTileRadius(double radius) {
  m_tileRadius = std::clamp(radius, kMinTileRadius, kMaxTileRadius);
  emit changed();
  store()->setDouble(QString::fromLatin1(kTileRadiusKey), m_tileRadius);
  co_return;
}
