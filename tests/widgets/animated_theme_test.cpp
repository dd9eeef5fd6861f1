// The look the views follow: a theme change reaches every view at once, its colours moving to
// the new values over 200 ms, and the other values passing through unchanged.

#include "services/preference_store.h"
#include "services/task_wait.h"
#include "services/theme_controller.h"

#include <QColor>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

// Registers the statically linked Virel module, so that "import Virel" in makeLook() can be
// resolved at run time.
Q_IMPORT_QML_PLUGIN(VirelPlugin)

class AnimatedThemeTest : public QObject {
  Q_OBJECT

  QTemporaryDir m_dir;
  // Made anew for each test function, but over the same file: m_dir lives as long as the test
  // object, so what one function leaves in the database is there for the next. Expected start
  // values are therefore read from the theme, not written as constants.
  std::unique_ptr<PreferenceStore> m_store;

  // Gives null after a warning when the QML does not compile or cannot be created; callers check
  // it with QVERIFY. The look keeps following `theme` and belongs to `engine`'s world, so both
  // must outlive it: the tests declare them first, and locals go in reverse order.
  std::unique_ptr<QObject> makeLook(QQmlEngine &engine, ThemeController &theme) {
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData("import Virel\nAnimatedTheme {}", QUrl());
    if (!component.isReady()) {
      qWarning("%s", qPrintable(component.errorString()));
      return nullptr;
    }
    // The source is an initial property so that the look's bindings have the theme from their
    // first evaluation, rather than starting without one and changing afterwards.
    std::unique_ptr<QObject> look(component.createWithInitialProperties({{"source", QVariant::fromValue(&theme)}}));
    if (!look) qWarning("%s", qPrintable(component.errorString()));
    return look;
  }

 private slots:
  void init() {
    m_store = std::make_unique<PreferenceStore>(m_dir.filePath(QStringLiteral("prefs.sqlite")));
    PreferenceStore::setInstance(m_store.get());
  }
  void cleanup() {
    // The shared pointer is cleared before the store is destroyed, so that nobody can reach a dead
    // store through it between the two steps.
    PreferenceStore::setInstance(nullptr);
    m_store.reset();
  }

  void coloursMoveOverTwoHundredMilliseconds() {
    ThemeController theme(m_store.get());
    waitForTask(theme.load());
    QQmlEngine engine;
    const auto look = makeLook(engine, theme);
    QVERIFY(look);
    const QColor before = theme.accentColor();
    QCOMPARE(look->property("accentColor").value<QColor>(), before);

    const QColor target(0xff, 0x40, 0x81);
    QElapsedTimer clock;
    // Started before the setter, so the clock can only read more than the animation's own time,
    // not less. That is what makes the lower bound at the end valid.
    clock.start();
    waitForTask(theme.setAccentColor(target));
    // On the way: neither the old colour nor the new one for a while...
    QTest::qWait(60);
    const QColor between = look->property("accentColor").value<QColor>();
    // qWait() may overrun on a loaded machine. If 60 ms became 250 ms, the colour would rightly
    // have arrived and the check would fail for no reason, so it counts only while the 200 ms are
    // clearly not over.
    if (clock.elapsed() < 180) {
      QVERIFY2(between != target && between != before, qPrintable(between.name()));
    }
    // ...and there after the animation's time.
    QTRY_COMPARE_WITH_TIMEOUT(look->property("accentColor").value<QColor>(), target, 2000);
    // A colour that jumped would pass the wait above at once; this bound catches it. The 10 ms
    // below 200 leave room for timer rounding.
    QVERIFY(clock.elapsed() >= 190);
    // The navigation bar's colours, made from the accent, arrive the same way.
    QTRY_COMPARE_WITH_TIMEOUT(look->property("navTheme").toMap().value(QStringLiteral("indicator")).value<QColor>(),
                              theme.navThemeMap().value(QStringLiteral("indicator")).value<QColor>(), 2000);
  }

  void otherValuesPassThrough() {
    ThemeController theme(m_store.get());
    waitForTask(theme.load());
    QQmlEngine engine;
    const auto look = makeLook(engine, theme);
    QVERIFY(look);
    waitForTask(theme.setScale(1.2));
    waitForTask(theme.setTileRadius(14));
    waitForTask(theme.setShowArtwork(false));
    waitForTask(theme.setBackgroundStyle(Theme::BackgroundStyle::amoled));
    QCOMPARE(look->property("scale").toDouble(), 1.2);
    QCOMPARE(look->property("tileRadius").toDouble(), 14.0);
    QCOMPARE(look->property("showArtwork").toBool(), false);
    QCOMPARE(look->property("backgroundStyle").toInt(), 1);
    QVERIFY(look->property("backgroundGradientStops").toList().isEmpty());
    // The gradient style: its stops arrive once their colours have moved there.
    waitForTask(theme.setBackgroundStyle(Theme::BackgroundStyle::gradient));
    // The theme holds the final stops as soon as the setter is done; the look is compared with
    // these while its own are still moving.
    const QVariantList stops = theme.backgroundGradientStops();
    QCOMPARE(stops.size(), 3);
    auto stopsShown = [&] {
      const QVariantList shown = look->property("backgroundGradientStops").toList();
      // Checked before the loop indexes `shown`, whose size can still differ from the target's
      // while the look catches up.
      if (shown.size() != stops.size()) return false;
      for (qsizetype i = 0; i < stops.size(); ++i) {
        const QVariantMap a = shown[i].toMap(), b = stops[i].toMap();
        if (a.value("position").toDouble() != b.value("position").toDouble() ||
            a.value("color").value<QColor>() != b.value("color").value<QColor>())
          return false;
      }
      return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(stopsShown(), 2000);
    // The navigation bar's values: the same, colours compared as colours.
    const QVariantMap given = theme.navThemeMap();
    const QVariantMap shown = look->property("navTheme").toMap();
    // The key sets are compared first because value() on a missing key gives an invalid variant,
    // which reads as 0.0 and would match a given 0.
    QCOMPARE(QSet<QString>(shown.keyBegin(), shown.keyEnd()), QSet<QString>(given.keyBegin(), given.keyEnd()));
    for (auto it = given.cbegin(); it != given.cend(); ++it) {
      if (it.value().canConvert<QColor>() && it.value().typeId() == QMetaType::QColor)
        QCOMPARE(shown.value(it.key()).value<QColor>(), it.value().value<QColor>());
      else
        QCOMPARE(shown.value(it.key()).toDouble(), it.value().toDouble());
    }
  }
};

QTEST_MAIN(AnimatedThemeTest)
#include "animated_theme_test.moc"
