/*
 * Checks a theme controller against a preference store on disk: which stored values it accepts,
 * what its setters write and when they notify, which colours follow from style and accent, and
 * whether QML bindings see changes. Before every test and data row, init opens an empty store, and
 * cleanup closes it. A test builds a ThemeController over that store and calls load() where stored
 * values matter; to prove that something lasts, it reopens the store and loads a second
 * controller. Values travel as StoredValue, so comparisons cover the stored type as well as the
 * number. The colour arithmetic is tested directly, without a store.
 */
#include "services/preference_store.h"
#include "services/theme_controller.h"

#include <QQmlEngine>
#include <QQmlExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

using StoredValue = std::optional<PreferenceStore::Value>;
// QtTest columns and QFETCH need the type registered with Qt's meta-type system, and the macro has
// to stand outside any namespace. An empty optional stands for a key that is not stored.
Q_DECLARE_METATYPE(StoredValue)
using Setter = std::function<void(ThemeController &)>;
// Lets a data row carry the call to make, so one test body serves every setter.
Q_DECLARE_METATYPE(Setter)

namespace {

// fromRgba keeps the alpha byte, whereas the QColor constructor taking a QRgb would make the
// colour opaque and spoil the translucent rows.
QColor argb(QRgb value) { return QColor::fromRgba(value); }

// The five fields as the store holds them, to compare against what a setter wrote.
StoredValue field(const ThemeController &theme, const QString &key) {
  // The casts matter as much as the values: colour and style are stored as 64-bit integers, scale
  // and radius as doubles, artwork as a bool. rgba() is unsigned, so the integer for an opaque
  // colour is positive, for example 4280138068 for 0xFF1DB954. A key not listed here gives an
  // empty value.
  if (key == QLatin1String("accent_color")) return qint64(theme.accentColor().rgba());
  if (key == QLatin1String("ui_scale")) return theme.scale();
  if (key == QLatin1String("show_artwork")) return theme.showArtwork();
  if (key == QLatin1String("background_style")) return qint64(theme.backgroundStyle());
  if (key == QLatin1String("tile_radius")) return theme.tileRadius();
  return std::nullopt;
}

// A QCOMPARE that fails in here marks the test as failed but returns only from this helper, so the
// calling test goes on.
void verifyDefaults(const ThemeController &theme) {
  QCOMPARE(theme.accentColor().rgba(), 0xFF1DB954u);
  QCOMPARE(theme.scale(), 1.0);
  QCOMPARE(theme.showArtwork(), true);
  QCOMPARE(theme.backgroundStyle(), BackgroundStyle::classic);
  QCOMPARE(theme.tileRadius(), 8.0);
}

}  // namespace

class ThemeControllerTest : public QObject {
  Q_OBJECT

  QTemporaryDir m_dir;
  // Controllers receive the raw pointer, so one built before reopenStore() must not be used after
  // it; the tests then go on with a new controller.
  std::unique_ptr<PreferenceStore> m_store;

  QString storeFile() const { return m_dir.filePath(QStringLiteral("prefs.sqlite")); }
  // The old store has to be gone before the new one opens the same file, otherwise the second
  // could read a state that is not yet written.
  void reopenStore() {
    m_store.reset();  // flushes
    m_store = std::make_unique<PreferenceStore>(storeFile());
  }

 private slots:
  void init() {
    QVERIFY(m_dir.isValid());
    // The directory is shared by all tests of the run, so without this a key written by one row
    // would still be there in the next.
    QFile::remove(storeFile());
    m_store = std::make_unique<PreferenceStore>(storeFile());
  }
  // Closes the file before the next init() removes it.
  void cleanup() { m_store.reset(); }

  void firstStartHasTheDefaults() {
    ThemeController theme(m_store.get());
    verifyDefaults(theme);  // construction reads nothing
    QSignalSpy spy(&theme, &ThemeController::changed);
    theme.load();
    // load() notifies once even when the store is empty and no field changes.
    QCOMPARE(spy.count(), 1);
    verifyDefaults(theme);
    QVERIFY(m_store->keys().isEmpty());  // loading writes nothing
    QCOMPARE(theme.pageColor().rgba(), 0xFF121212u);
    QCOMPARE(theme.cardColor().rgba(), 0xFF181818u);
    QVERIFY(!theme.backgroundGradient());
  }

  // One stored key at a time; every other field must keep its default.
  void load_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<StoredValue>("stored");
    QTest::addColumn<StoredValue>("expected");  // the field afterwards, in its stored form
    // 0xFF1DB954 as a decimal integer, the default accent. The rows that use it expect the stored
    // value to be ignored.
    const StoredValue green = qint64(4280138068);

    QTest::newRow("accent") << "accent_color" << StoredValue(qint64(0xFF336699)) << StoredValue(qint64(0xFF336699));
    QTest::newRow("accent keeps its alpha")
        << "accent_color" << StoredValue(qint64(0x80336699)) << StoredValue(qint64(0x80336699));
    // -13408615 is 4281558681 - 4294967296, the same 32 bits as 0xFF336699 read with a sign.
    QTest::newRow("accent as signed 32-bit")  // only the low 32 bits are the colour
        << "accent_color" << StoredValue(qint64(-13408615)) << StoredValue(qint64(0xFF336699));
    // The number itself is right, but a value of another type is not converted; the field keeps
    // its default. The other "as ..." rows show the same for each field.
    QTest::newRow("accent as text") << "accent_color" << StoredValue(QStringLiteral("4281558681")) << green;
    QTest::newRow("accent as double") << "accent_color" << StoredValue(4281558681.0) << green;

    QTest::newRow("scale") << "ui_scale" << StoredValue(1.25) << StoredValue(1.25);
    // Loading takes a scale as it is, even outside the range the setter enforces; only
    // appliedScale() limits it.
    QTest::newRow("scale above range: unchanged") << "ui_scale" << StoredValue(2.0) << StoredValue(2.0);
    QTest::newRow("scale below range: unchanged") << "ui_scale" << StoredValue(0.5) << StoredValue(0.5);
    QTest::newRow("scale as integer") << "ui_scale" << StoredValue(qint64(2)) << StoredValue(1.0);
    QTest::newRow("scale as text") << "ui_scale" << StoredValue(QStringLiteral("1.2")) << StoredValue(1.0);

    QTest::newRow("artwork off") << "show_artwork" << StoredValue(false) << StoredValue(false);
    QTest::newRow("artwork as text") << "show_artwork" << StoredValue(QStringLiteral("false")) << StoredValue(true);
    QTest::newRow("artwork as integer") << "show_artwork" << StoredValue(qint64(0)) << StoredValue(true);

    QTest::newRow("style 1: amoled") << "background_style" << StoredValue(qint64(1)) << StoredValue(qint64(1));
    QTest::newRow("style 2: gradient") << "background_style" << StoredValue(qint64(2)) << StoredValue(qint64(2));
    QTest::newRow("style 0: classic") << "background_style" << StoredValue(qint64(0)) << StoredValue(qint64(0));
    // Only 0, 1 and 2 name a style. Any other integer leaves the default instead of being moved to
    // the nearest style.
    QTest::newRow("style 3 ignored") << "background_style" << StoredValue(qint64(3)) << StoredValue(qint64(0));
    QTest::newRow("style -1 ignored") << "background_style" << StoredValue(qint64(-1)) << StoredValue(qint64(0));
    // 4294967297 has the low 32 bits 1, so a cast to a 32-bit int before the range check would
    // wrongly give style 1.
    QTest::newRow("style huge ignored")
        << "background_style" << StoredValue(qint64(1) << 32 | 1) << StoredValue(qint64(0));
    QTest::newRow("style as double") << "background_style" << StoredValue(1.0) << StoredValue(qint64(0));

    QTest::newRow("radius") << "tile_radius" << StoredValue(12.5) << StoredValue(12.5);
    // Unlike the scale, the radius is limited to 0..24 already on loading: 30 becomes 24 and -3
    // becomes 0.
    QTest::newRow("radius 30 clamped") << "tile_radius" << StoredValue(30.0) << StoredValue(24.0);
    QTest::newRow("radius -3 clamped") << "tile_radius" << StoredValue(-3.0) << StoredValue(0.0);
    QTest::newRow("radius at the ends") << "tile_radius" << StoredValue(24.0) << StoredValue(24.0);
    QTest::newRow("radius as integer") << "tile_radius" << StoredValue(qint64(12)) << StoredValue(8.0);
  }

  void load() {
    QFETCH(QString, key);
    QFETCH(StoredValue, stored);
    QFETCH(StoredValue, expected);
    // Written directly to the store, past the setters, as the setters would never produce most of
    // these values.
    m_store->setValue(key, *stored);
    reopenStore();  // as at a real start: the value comes from the file
    ThemeController theme(m_store.get());
    QSignalSpy spy(&theme, &ThemeController::changed);
    theme.load();
    QCOMPARE(spy.count(), 1);
    QCOMPARE(field(theme, key), expected);
    // Never loaded, so its fields are the defaults with which the other four keys are compared.
    ThemeController untouched(m_store.get());
    for (const char *other : {"accent_color", "ui_scale", "show_artwork", "background_style", "tile_radius"}) {
      if (key != QLatin1String(other))
        QCOMPARE(field(theme, QLatin1String(other)), field(untouched, QLatin1String(other)));
    }
    QCOMPARE(m_store->value(key), stored);  // a value loaded by clamping is not rewritten
  }

  // The views apply a stored scale only within 0.8..1.5, so no value written by other means
  // makes the text vanish; the stored value and scale() stay as they are.
  void appliedScaleIsClamped_data() {
    QTest::addColumn<double>("stored");
    QTest::addColumn<double>("applied");
    // The lower limit also catches zero and negative values, with which text would have no size or
    // a meaningless one.
    QTest::newRow("zero") << 0.0 << 0.8;
    QTest::newRow("negative") << -1.0 << 0.8;
    QTest::newRow("tiny") << 1e-9 << 0.8;
    QTest::newRow("huge") << 40.0 << 1.5;
    QTest::newRow("in range") << 1.25 << 1.25;
  }

  void appliedScaleIsClamped() {
    QFETCH(double, stored);
    QFETCH(double, applied);
    // Goes past setScale(), which would clamp the number before it was stored.
    m_store->setDouble(QStringLiteral("ui_scale"), stored);
    ThemeController theme(m_store.get());
    theme.load();
    QCOMPARE(theme.appliedScale(), applied);
    // The limit is applied on reading only, so for a stored 40.0 the views get 1.5 while scale()
    // still returns 40.0.
    QCOMPARE(theme.scale(), stored);
    QCOMPARE(m_store->getDouble(QStringLiteral("ui_scale")), stored);
  }

  void setters_data() {
    QTest::addColumn<Setter>("set");
    QTest::addColumn<QString>("key");
    QTest::addColumn<StoredValue>("expected");  // field and stored value afterwards
    // Each of these makes a setter call to be run later. The value is captured by copy because the
    // call happens after this function has returned.
    auto accent = [](QRgb value) { return Setter([value](ThemeController &t) { t.setAccentColor(argb(value)); }); };
    auto scale = [](double value) { return Setter([value](ThemeController &t) { t.setScale(value); }); };
    auto radius = [](double value) { return Setter([value](ThemeController &t) { t.setTileRadius(value); }); };
    auto style = [](BackgroundStyle value) {
      return Setter([value](ThemeController &t) { t.setBackgroundStyle(value); });
    };

    // This is the default accent, so the row also shows that a value already held is written to
    // the empty store.
    QTest::newRow("accent green") << accent(0xFF1DB954) << "accent_color" << StoredValue(qint64(4280138068));
    QTest::newRow("accent opaque blue") << accent(0xFF2196F3) << "accent_color" << StoredValue(qint64(0xFF2196F3));
    QTest::newRow("accent translucent") << accent(0x40FF0000) << "accent_color" << StoredValue(qint64(0x40FF0000));
    // The setter clamps before it stores, so 2.0 never reaches the file, in contrast to a value
    // that load() finds there.
    QTest::newRow("scale 2.0 -> 1.5") << scale(2.0) << "ui_scale" << StoredValue(1.5);
    QTest::newRow("scale 0.5 -> 0.8") << scale(0.5) << "ui_scale" << StoredValue(0.8);
    QTest::newRow("scale in range") << scale(1.15) << "ui_scale" << StoredValue(1.15);
    QTest::newRow("radius -2 -> 0") << radius(-2.0) << "tile_radius" << StoredValue(0.0);
    QTest::newRow("radius 30 -> 24") << radius(30.0) << "tile_radius" << StoredValue(24.0);
    QTest::newRow("radius in range") << radius(16.5) << "tile_radius" << StoredValue(16.5);
    QTest::newRow("artwork off")
        << Setter([](ThemeController &t) { t.setShowArtwork(false); }) << "show_artwork" << StoredValue(false);
    // The enum goes into the store as its number: classic 0, amoled 1, gradient 2.
    QTest::newRow("style amoled") << style(BackgroundStyle::amoled) << "background_style" << StoredValue(qint64(1));
    QTest::newRow("style gradient") << style(BackgroundStyle::gradient) << "background_style" << StoredValue(qint64(2));
    // Setting the value already held still notifies and writes.
    QTest::newRow("style classic again") << style(BackgroundStyle::classic) << "background_style" << StoredValue(qint64(0));
  }

  void setters() {
    QFETCH(Setter, set);
    QFETCH(QString, key);
    QFETCH(StoredValue, expected);
    ThemeController theme(m_store.get());
    theme.load();

    // Listeners hear of the change before it is written: at that moment the store still
    // holds the old value and the field already holds the new one.
    QList<StoredValue> storedWhenNotified;
    QList<StoredValue> fieldWhenNotified;
    // The lambda runs inside the setter, while it is still at work, so it catches the state
    // between changing the field and writing the store.
    connect(&theme, &ThemeController::changed, this, [&] {
      storedWhenNotified.append(m_store->value(key));
      fieldWhenNotified.append(field(theme, key));
    });
    set(theme);
    // A list of exactly one element also proves that the setter notified once. The element is
    // empty because init() left no keys and loading wrote none.
    QCOMPARE(storedWhenNotified, QList<StoredValue>{StoredValue()});
    QCOMPARE(fieldWhenNotified, QList<StoredValue>{expected});
    QCOMPARE(field(theme, key), expected);
    QCOMPARE(m_store->value(key), expected);

    // The next start reads the same value back.
    reopenStore();
    ThemeController next(m_store.get());
    next.load();
    QCOMPARE(field(next, key), expected);
  }

  void lastOfRapidSlidesStays() {
    ThemeController theme(m_store.get());
    theme.load();
    QSignalSpy spy(&theme, &ThemeController::changed);
    // Steps 0 to 14 run from 0.8 up to 1.5, and the radius then goes from 24 down to 0. With the
    // last setScale() that makes 15 + 25 + 1 = 41 calls, each with a notification of its own; none
    // are merged.
    for (int step = 0; step <= 14; ++step) theme.setScale(0.8 + step * 0.05);
    for (int step = 24; step >= 0; --step) theme.setTileRadius(step);
    theme.setScale(1.1);
    QCOMPARE(spy.count(), 15 + 25 + 1);
    reopenStore();
    ThemeController next(m_store.get());
    next.load();
    QCOMPARE(next.scale(), 1.1);
    // The loop counts down, so the radius set last is 0, and this is what the reopened store must
    // return.
    QCOMPARE(next.tileRadius(), 0.0);
  }

  void usesTheProcessWideStoreByDefault() {
    // Has to be set before the controller is built without an argument, since that controller
    // works on the shared instance.
    PreferenceStore::setInstance(m_store.get());
    m_store->setValue(QStringLiteral("tile_radius"), 4.0);
    ThemeController theme;
    theme.load();
    QCOMPARE(theme.tileRadius(), 4.0);
    theme.setShowArtwork(false);
    QCOMPARE(m_store->getBool(QStringLiteral("show_artwork")), std::optional<bool>(false));
    // Withdrawn before cleanup() destroys the store, or later code would find a pointer to a dead
    // object.
    PreferenceStore::setInstance(nullptr);
  }

  // --- style colours and the page gradient ---

  void styleColours_data() {
    QTest::addColumn<BackgroundStyle>("style");
    QTest::addColumn<QRgb>("page");
    QTest::addColumn<QRgb>("card");
    QTest::newRow("classic") << BackgroundStyle::classic << QRgb(0xFF121212) << QRgb(0xFF181818);
    // Only amoled has colours of its own; the gradient style shares page and card with classic and
    // differs by the gradient alone.
    QTest::newRow("amoled") << BackgroundStyle::amoled << QRgb(0xFF000000) << QRgb(0xFF101010);
    QTest::newRow("gradient") << BackgroundStyle::gradient << QRgb(0xFF121212) << QRgb(0xFF181818);
  }

  void styleColours() {
    QFETCH(BackgroundStyle, style);
    QFETCH(QRgb, page);
    QFETCH(QRgb, card);
    ThemeController theme(m_store.get());
    // No load() comes first: setters and derived colours work on a controller that has only its
    // defaults.
    theme.setBackgroundStyle(style);
    QCOMPARE(theme.pageColor().rgba(), page);
    QCOMPARE(theme.cardColor().rgba(), card);
    // The gradient and the list of stops made for the views have to agree: both are there for the
    // gradient style and both are empty for the others.
    QCOMPARE(bool(theme.backgroundGradient()), style == BackgroundStyle::gradient);
    QCOMPARE(theme.backgroundGradientStops().isEmpty(), style != BackgroundStyle::gradient);
  }

  void gradientFollowsTheAccent_data() {
    QTest::addColumn<QRgb>("accent");
    QTest::addColumn<QRgb>("top");
    QTest::addColumn<QRgb>("middle");
    // By hand, from 0xFF121212 (18, 18, 18) towards the accent:
    // green (29, 185, 84): 18 + 11 * 0.14 = 19.54, 18 + 167 * 0.14 = 41.38, 18 + 66 * 0.14 = 27.24;
    //                      18 + 11 * 0.05 = 18.55, 18 + 167 * 0.05 = 26.35, 18 + 66 * 0.05 = 21.3.
    QTest::newRow("green") << QRgb(0xFF1DB954) << QRgb(0xFF14291B) << QRgb(0xFF131A15);
    // translucent red (128; 255, 0, 0): alpha 255 - 127 * 0.14 = 237.22, 255 - 127 * 0.05 = 248.65;
    // red 18 + 237 * 0.14 = 51.18, 18 + 237 * 0.05 = 29.85; green/blue 18 - 18 * 0.14 = 15.48, 17.1.
    QTest::newRow("translucent red") << QRgb(0x80FF0000) << QRgb(0xED330F0F) << QRgb(0xF91E1111);
  }

  void gradientFollowsTheAccent() {
    QFETCH(QRgb, accent);
    QFETCH(QRgb, top);
    QFETCH(QRgb, middle);
    ThemeController theme(m_store.get());
    theme.setBackgroundStyle(BackgroundStyle::gradient);
    theme.setAccentColor(argb(accent));
    const std::optional<QLinearGradient> gradient = theme.backgroundGradient();
    QVERIFY(gradient);
    // In this mode the coordinates are fractions of the painted shape, so the points below mean a
    // vertical run from top to bottom at any size.
    QCOMPARE(gradient->coordinateMode(), QGradient::ObjectBoundingMode);
    QCOMPARE(gradient->start(), QPointF(0.5, 0.0));
    QCOMPARE(gradient->finalStop(), QPointF(0.5, 1.0));
    const QGradientStops stops = gradient->stops();
    QCOMPARE(stops.size(), 3);
    QCOMPARE(stops[0].first, 0.0);
    QCOMPARE(stops[1].first, 0.45);
    QCOMPARE(stops[2].first, 1.0);
    QCOMPARE(stops[0].second.rgba(), top);
    QCOMPARE(stops[1].second.rgba(), middle);
    // The last stop is the plain page colour, so the accent has faded out completely at the
    // bottom.
    QCOMPARE(stops[2].second.rgba(), 0xFF121212u);

    // The same stops as a list of maps, for QML. The middle one is checked because its position
    // and colour both differ from the two ends.
    const QVariantList forViews = theme.backgroundGradientStops();
    QCOMPARE(forViews.size(), 3);
    QCOMPARE(forViews[1].toMap().value(QStringLiteral("position")).toDouble(), 0.45);
    QCOMPARE(forViews[1].toMap().value(QStringLiteral("color")).value<QColor>().rgba(), middle);
  }

  // --- colour arithmetic ---

  void lerp_data() {
    QTest::addColumn<QRgb>("a");
    QTest::addColumn<QRgb>("b");
    QTest::addColumn<double>("t");
    QTest::addColumn<QRgb>("expected");
    // At both ends the result must be one of the inputs exactly, alpha included, with no rounding
    // error.
    QTest::newRow("t = 0") << QRgb(0xFF102030) << QRgb(0x80FFFFFF) << 0.0 << QRgb(0xFF102030);
    QTest::newRow("t = 1") << QRgb(0xFF102030) << QRgb(0x80FFFFFF) << 1.0 << QRgb(0x80FFFFFF);
    QTest::newRow("half way rounds 127.5 up") << QRgb(0xFF000000) << QRgb(0xFFFFFFFF) << 0.5 << QRgb(0xFF808080);
    // 255 * 0.25 = 63.75, rounded to 64 = 0x40. The colour channels are zero at both ends, so the
    // row isolates alpha.
    QTest::newRow("alpha is a channel too") << QRgb(0x00000000) << QRgb(0xFF000000) << 0.25 << QRgb(0x40000000);
    // 200 - 200 * 0.1 = 180 = 0xB4; a falling channel must not wrap around as an unsigned byte
    // would.
    QTest::newRow("downwards") << QRgb(0xFFC8C8C8) << QRgb(0xFF000000) << 0.1 << QRgb(0xFFB4B4B4);
  }

  void lerp() {
    QFETCH(QRgb, a);
    QFETCH(QRgb, b);
    QFETCH(double, t);
    QFETCH(QRgb, expected);
    QCOMPARE(Theme::lerp(argb(a), argb(b), t).rgba(), expected);
  }

  void withAlpha_data() {
    QTest::addColumn<QRgb>("color");
    QTest::addColumn<double>("alpha");
    QTest::addColumn<QRgb>("expected");
    QTest::newRow("half: 127.5 -> 128") << QRgb(0xFF345678) << 0.5 << QRgb(0x80345678);
    QTest::newRow("replaces, not multiplies") << QRgb(0x40345678) << 0.5 << QRgb(0x80345678);
    // 0.55 * 255 = 140.25, rounded to 140 = 0x8C. The nav bar's glow below uses the same alpha.
    QTest::newRow("0.55 -> 140") << QRgb(0xFF345678) << 0.55 << QRgb(0x8C345678);
    QTest::newRow("zero") << QRgb(0xFF345678) << 0.0 << QRgb(0x00345678);
    QTest::newRow("one") << QRgb(0x00345678) << 1.0 << QRgb(0xFF345678);
  }

  void withAlpha() {
    QFETCH(QRgb, color);
    QFETCH(double, alpha);
    QFETCH(QRgb, expected);
    QCOMPARE(Theme::withAlpha(argb(color), alpha).rgba(), expected);
  }

  void contrast_data() {
    QTest::addColumn<QRgb>("background");
    // On a scale from 0 to 1, given to four decimals. Above 0.5 the contrast colour is black,
    // below it white.
    QTest::addColumn<double>("luminance");
    QTest::addColumn<QRgb>("foreground");
    QTest::newRow("white") << QRgb(0xFFFFFFFF) << 1.0 << QRgb(0xFF000000);
    QTest::newRow("black") << QRgb(0xFF000000) << 0.0 << QRgb(0xFFFFFFFF);
    // (29, 185, 84): 0.2126 * 0.01228 + 0.7152 * 0.48515 + 0.0722 * 0.08866.
    QTest::newRow("default green") << QRgb(0xFF1DB954) << 0.3560 << QRgb(0xFFFFFFFF);
    // Red and green count in full and blue not at all: 0.2126 + 0.7152 = 0.9278.
    QTest::newRow("yellow") << QRgb(0xFFFFFF00) << 0.9278 << QRgb(0xFF000000);
    // Greys either side of 0.5: ((187/255 + 0.055) / 1.055)^2.4 = 0.4969, 188 gives 0.5029.
    QTest::newRow("grey 187") << QRgb(0xFFBBBBBB) << 0.4969 << QRgb(0xFFFFFFFF);
    QTest::newRow("grey 188") << QRgb(0xFFBCBCBC) << 0.5029 << QRgb(0xFF000000);
    // The low end is linear: 8/255 / 12.92.
    QTest::newRow("dark grey") << QRgb(0xFF080808) << 0.0024 << QRgb(0xFFFFFFFF);
    QTest::newRow("alpha ignored") << QRgb(0x10FFFFFF) << 1.0 << QRgb(0xFF000000);
  }

  void contrast() {
    QFETCH(QRgb, background);
    QFETCH(double, luminance);
    QFETCH(QRgb, foreground);
    // The tolerance covers the rounding of the expected values and is far smaller than the step of
    // about 0.006 between the two greys. On failure the computed luminance is printed.
    QVERIFY2(qAbs(Theme::relativeLuminance(argb(background)) - luminance) < 0.0005,
             qPrintable(QString::number(Theme::relativeLuminance(argb(background)))));
    QCOMPARE(Theme::contrastColor(argb(background)).rgba(), foreground);
  }

  // --- navigation bar colours ---

  void navThemeDefaults() {
    // Built without any accent. These are the values that fromAccent() keeps for all fields but
    // four.
    const VirelNavTheme theme;
    QCOMPARE(theme.barColor.rgba(), 0xFF000000u);
    QCOMPARE(theme.barBorder.rgba(), 0x33FFFFFFu);
    QCOMPARE(theme.barRadius, 32.0);
    QCOMPARE(theme.indicator.rgba(), 0xFF8A5CF6u);
    QCOMPARE(theme.glow.rgba(), 0x66C084FCu);
    QCOMPARE(theme.glowBlur, 22.0);
    QCOMPARE(theme.inactiveIcon.rgba(), 0xFF9E9E9Eu);
    QCOMPARE(theme.inactiveLabel.rgba(), 0xFF9E9E9Eu);
    QCOMPARE(theme.activeIcon.rgba(), 0xFFFFFFFFu);
    QCOMPARE(theme.activeLabel.rgba(), 0xFFFFFFFFu);
    QCOMPARE(theme.searchFill.rgba(), 0xFF241B38u);
    QCOMPARE(theme.searchHint.rgba(), 0xFFB9AFCEu);
    QCOMPARE(theme.searchText.rgba(), 0xFFFFFFFFu);
    QCOMPARE(theme.searchIcon.rgba(), 0xFFC39BFFu);
  }

  void navThemeFromAccent_data() {
    QTest::addColumn<QRgb>("accent");
    QTest::addColumn<QRgb>("glow");
    QTest::addColumn<QRgb>("searchFill");
    QTest::addColumn<QRgb>("searchIcon");
    // green (29, 185, 84):
    //   glow: towards white by 0.25 = (85.5, 202.5, 126.75) -> (86, 203, 127), alpha 0.55 * 255 = 140.25;
    //   fill: 0xFF121212 towards it by 0.18 = (19.98, 48.06, 29.88);
    //   icon: towards white by 0.15 = (62.9, 195.5, 109.65).
    QTest::newRow("green") << QRgb(0xFF1DB954) << QRgb(0x8C56CB7F) << QRgb(0xFF14301E) << QRgb(0xFF3FC46E);
    // translucent red (128; 255, 0, 0): the glow's alpha is replaced; the other two lerp alpha:
    //   fill alpha 255 - 127 * 0.18 = 232.14, red 18 + 237 * 0.18 = 60.66, green/blue 14.76;
    //   icon alpha 128 + 127 * 0.15 = 147.05, green/blue 255 * 0.15 = 38.25.
    QTest::newRow("translucent red") << QRgb(0x80FF0000) << QRgb(0x8CFF4040) << QRgb(0xE83D0F0F) << QRgb(0x93FF2626);
    // Blending white towards white changes nothing, so glow and icon stay white. The fill is 18 +
    // 237 * 0.18 = 60.66, rounded to 61 = 0x3D in each channel.
    QTest::newRow("white") << QRgb(0xFFFFFFFF) << QRgb(0x8CFFFFFF) << QRgb(0xFF3D3D3D) << QRgb(0xFFFFFFFF);
  }

  void navThemeFromAccent() {
    QFETCH(QRgb, accent);
    QFETCH(QRgb, glow);
    QFETCH(QRgb, searchFill);
    QFETCH(QRgb, searchIcon);
    const VirelNavTheme theme = VirelNavTheme::fromAccent(argb(accent));
    QCOMPARE(theme.indicator.rgba(), accent);
    QCOMPARE(theme.glow.rgba(), glow);
    QCOMPARE(theme.searchFill.rgba(), searchFill);
    QCOMPARE(theme.searchIcon.rgba(), searchIcon);
    // The other ten fields (bar fill, outline, sizes, icon and label colours) stay the defaults.
    const VirelNavTheme defaults;
    // Sets the four fields derived from the accent back to their defaults and compares the whole,
    // so a change to one of the others shows up without listing them. Designated initialisers must
    // keep the order in which the fields are declared.
    QVERIFY(theme.copyWith({.indicator = defaults.indicator,
                            .glow = defaults.glow,
                            .searchFill = defaults.searchFill,
                            .searchIcon = defaults.searchIcon}) == defaults);
  }

  void navThemeFollowsTheController() {
    ThemeController theme(m_store.get());
    theme.setAccentColor(argb(0xFF2196F3));
    QCOMPARE(theme.navTheme(), VirelNavTheme::fromAccent(argb(0xFF2196F3)));
    // Read by property name, the way QML does it. The map carries one entry per field, so a field
    // added to VirelNavTheme changes the count of 14.
    const QVariantMap forViews = theme.property("navTheme").toMap();
    QCOMPARE(forViews.size(), 14);
    QCOMPARE(forViews.value(QStringLiteral("indicator")).value<QColor>().rgba(), 0xFF2196F3u);
    QCOMPARE(forViews.value(QStringLiteral("barRadius")).toDouble(), 32.0);
    QCOMPARE(theme.property("accentContrastColor").value<QColor>(), Theme::contrastColor(argb(0xFF2196F3)));
  }

  // Views read the controller through bindings; a change must reach them.
  void bindingsSeeChanges() {
    ThemeController theme(m_store.get());
    QQmlEngine engine;
    // The controller lives on this function's stack, so the JavaScript engine must never take it
    // over and delete it.
    QJSEngine::setObjectOwnership(&theme, QJSEngine::CppOwnership);
    // With the controller as scope object, bare names such as accentColor resolve to its
    // properties. The order in this array fixes the indices used below: 0 accent, 1 page, 2
    // radius, 3 indicator, 4 and 5 gradient, 6 style.
    QQmlExpression expression(engine.rootContext(), &theme,
                              QStringLiteral("[accentColor, pageColor, tileRadius, navTheme.indicator,"
                                             " hasBackgroundGradient, backgroundGradientStops.length, backgroundStyle]"));
    // Changes are tracked for the properties an evaluation has read, so the first read() has to
    // come before the first setter.
    expression.setNotifyOnValueChanged(true);
    QSignalSpy spy(&expression, &QQmlExpression::valueChanged);
    // The signal tells only that something changed; the new values come from evaluating again, and
    // an earlier list stays as it was.
    auto read = [&] { return expression.evaluate().toList(); };
    QVariantList values = read();
    QVERIFY2(!expression.hasError(), qPrintable(expression.error().toString()));
    QCOMPARE(values.value(2).toDouble(), 8.0);
    QCOMPARE(values.value(0).value<QColor>().rgba(), 0xFF1DB954u);
    QCOMPARE(values.value(1).value<QColor>().rgba(), 0xFF121212u);
    QCOMPARE(values.value(3).value<QColor>().rgba(), 0xFF1DB954u);

    theme.setBackgroundStyle(BackgroundStyle::gradient);
    QVERIFY(spy.count() > 0);
    // Without this the signals from the style change would satisfy the check after the accent
    // change.
    spy.clear();
    values = read();
    QCOMPARE(values.value(4).toBool(), true);
    QCOMPARE(values.value(5).toInt(), 3);
    QCOMPARE(values.value(6).toInt(), 2);

    theme.setAccentColor(argb(0xFFFF0000));
    QVERIFY(spy.count() > 0);
    values = read();
    QCOMPARE(values.value(0).value<QColor>().rgba(), 0xFFFF0000u);
    // The indicator sits inside the navTheme map, so this shows that a change of accent also
    // reaches values derived from it.
    QCOMPARE(values.value(3).value<QColor>().rgba(), 0xFFFF0000u);
  }
};

// A QCoreApplication is enough, since colours, gradients and QML expressions are used here without
// opening a window.
QTEST_GUILESS_MAIN(ThemeControllerTest)
#include "theme_controller_test.moc"
