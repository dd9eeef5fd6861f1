// The road a user walks on the Settings tab, through the program's own window: the real root
// over a private store, the stand-in companion server on loopback, and a second start of the
// program on the same data folder.

#include "support/audio_fixtures.h"
#include "support/companion_server.h"
#include "support/library_env.h"
#include "support/window_steps.h"

#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <cmath>
#include <memory>

Q_IMPORT_QML_PLUGIN(VirelPlugin)

using TestSupport::await;
using namespace WindowSteps;

namespace {

// One run of the program, in the language its store holds, with the steps of its Settings tab.
struct Program : ProgramWindow {
  explicit Program(PreferenceStore *store) : ProgramWindow(store, inStoredLanguage()) {}

  QQuickItem *settingsScreen() const { return item(QStringLiteral("settingsScreen")); }
  QString t(const char *key) { return root().locale()->t(QLatin1String(key)); }
  // Scrolls the settings page to `item`, as the wheel would, and lets the page redraw.
  void scrollTo(QQuickItem *item) const {
    QMetaObject::invokeMethod(settingsScreen(), "scrollTo", Q_ARG(QVariant, QVariant::fromValue(item)));
    QTest::qWait(50);
  }
  // Opens the Settings tab and waits for its library tiles.
  bool openSettings() const {
    if (!openTab(window(), 3)) return false;
    return QTest::qWaitFor([&] { return settingsScreen() && settingsScreen()->isVisible(); }, kStepMs);
  }
};

// Drags the handle of `slider` to the position of `value`, moving in small steps as a hand does.
void dragSlider(QQuickItem *slider, double value) {
  QVERIFY(slider);
  const double from = slider->property("from").toDouble();
  const double to = slider->property("to").toDouble();
  const double left = slider->property("leftPadding").toDouble();
  const double width = slider->property("availableWidth").toDouble();
  const double y = slider->height() / 2;
  const double startX = left + slider->property("visualPosition").toDouble() * width;
  const double endX = left + (value - from) / (to - from) * width;
  QQuickWindow *window = slider->window();
  const auto at = [&](double x) { return slider->mapToScene(QPointF(x, y)).toPoint(); };
  QTest::mousePress(window, Qt::LeftButton, {}, at(startX));
  constexpr int kSteps = 12;
  for (int i = 1; i <= kSteps; ++i) QTest::mouseMove(window, at(startX + (endX - startX) * i / kSteps), 10);
  QTest::mouseRelease(window, Qt::LeftButton, {}, at(endX), 10);
}

// The first row of Home's library list and, inside it, its cover and its title.
struct HomeRow {
  QQuickItem *cover = nullptr;
  QQuickItem *title = nullptr;
};
HomeRow homeRow(QQuickItem *content) {
  HomeRow found;
  QQuickItem *list = named(content, QStringLiteral("homeList"));
  if (!list) return found;
  const auto isArtwork = [](QQuickItem *item) {
    return QString::fromLatin1(item->metaObject()->className()).startsWith(QLatin1String("Artwork"));
  };
  for (int index = 0; index < 50 && !found.cover; ++index) {
    QQuickItem *row = rowOf(list, index);
    if (!row) continue;
    found.cover = findVisible(row, isArtwork);
    found.title = findVisible(row, [](QQuickItem *item) {
      return item->property("text").toString().startsWith(QLatin1String("Tone"));
    });
  }
  return found;
}

}  // namespace

class SettingsRoadTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { qputenv("VIREL_AUDIO_OUTPUT", "null"); }

  void serverLanguageLookAndProfiles() {
    TestSupport::LibraryEnv env;
    QDir().mkpath(env.musicDir());
    for (const QString name : {"Tone One", "Tone Two"}) {
      const QString made = AudioFixtures::tone(QStringLiteral("mp3"), 2.0, name);
      QVERIFY2(!made.isEmpty(), "the encoder could not make a fixture");
      QVERIFY(QFile::copy(made, QDir(env.musicDir()).filePath(name + QStringLiteral(".mp3"))));
    }
    CompanionServer server;
    QVERIFY(server.start());
    const QString address = server.address();
    const QString storeFile = env.path(QStringLiteral("preferences.sqlite"));

    {
      Program program(env.store.get());
      QVERIFY(program.open());
      QVERIFY(!program.root().locale()->isEnglish());
      QVERIFY(program.openSettings());
      QQuickItem *settings = program.settingsScreen();

      // The field shows the default address; typing the server's address with a trailing "/"
      // and saving stores it without the "/".
      QQuickItem *field = nullptr;
      QTRY_VERIFY_WITH_TIMEOUT((field = named(settings, QStringLiteral("serverField"))) &&
                                   field->property("text").toString() == SettingsService::kDefaultServerAddress,
                               kStepMs);
      click(field);
      QTRY_VERIFY_WITH_TIMEOUT(field->hasActiveFocus(), kStepMs);
      QTest::keyClick(program.window(), Qt::Key_A, Qt::ControlModifier);
      typeText(program.window(), address + QStringLiteral("/"));
      QCOMPARE(field->property("text").toString(), address + QStringLiteral("/"));
      click(named(settings, QStringLiteral("saveButton")));
      QTRY_VERIFY_WITH_TIMEOUT(showing(settings, program.t("server_saved")), kStepMs);
      QCOMPARE(env.store->getString(SettingsService::kServerAddressKey).value_or(QString()), address);

      // Test Connection: connected; with the server stopped: not reachable.
      QQuickItem *test = named(settings, QStringLiteral("testButton"));
      click(test);
      QTRY_VERIFY_WITH_TIMEOUT(showing(settings, program.t("server_test_ok")), kStepMs);
      QTRY_VERIFY_WITH_TIMEOUT(test->isEnabled(), kStepMs);
      server.stop();
      click(test);
      QTRY_VERIFY_WITH_TIMEOUT(showing(settings, program.t("server_test_fail")), kStepMs);

      // English: the navigation bar's labels follow at once.
      QQuickItem *english = named(settings, QStringLiteral("language_english"));
      program.scrollTo(english);
      click(english);
      QTRY_VERIFY_WITH_TIMEOUT(program.root().locale()->isEnglish(), kStepMs);
      const QStringList labels{QStringLiteral("Home"), QStringLiteral("Search"), QStringLiteral("Downloads"),
                               QStringLiteral("Settings")};
      for (int i = 0; i < labels.size(); ++i) {
        QQuickItem *button = named(program.content(), QStringLiteral("navButton%1").arg(i));
        QVERIFY(button);
        QTRY_COMPARE_WITH_TIMEOUT(button->property("label").toString(), labels.at(i), kStepMs);
      }

      // The white accent: accent-filled shapes turn white, their icons black.
      QQuickItem *white = named(settings, QStringLiteral("swatch14"));
      program.scrollTo(white);
      click(white);
      QTRY_COMPARE_WITH_TIMEOUT(program.theme().accentColor().rgba(), QRgb(0xFFFFFFFF), kStepMs);
      QQuickItem *save = named(settings, QStringLiteral("saveButton"));
      QTRY_COMPARE_WITH_TIMEOUT(save->property("color").value<QColor>().rgba(), QRgb(0xFFFFFFFF), kStepMs);
      QCOMPARE(save->property("contentColor").value<QColor>().rgba(), QRgb(0xFF000000));
      QQuickItem *previewIcon = named(settings, QStringLiteral("previewIcon"));
      QCOMPARE(previewIcon->property("color").value<QColor>().rgba(), QRgb(0xFF000000));

      // Corner radius to 12, UI scale to 1.5, dragged like a hand does.
      QQuickItem *radius = named(settings, QStringLiteral("radiusSlider"));
      program.scrollTo(radius);
      dragSlider(radius, 12);
      QTRY_COMPARE_WITH_TIMEOUT(program.theme().tileRadius(), 12.0, kStepMs);
      QVERIFY(showing(named(settings, QStringLiteral("radiusCard")), QStringLiteral("12 px")));
      QQuickItem *scale = named(settings, QStringLiteral("scaleSlider"));
      program.scrollTo(scale);
      dragSlider(scale, 1.5);
      QTRY_COMPARE_WITH_TIMEOUT(program.theme().scale(), 1.5, kStepMs);
      QVERIFY(showing(named(settings, QStringLiteral("scaleCard")), QStringLiteral("150%")));

      // Home: a row's cover has the radius 12, its text is 1.5 times larger.
      QVERIFY(openTab(program.window(), 0));
      HomeRow row;
      QTRY_VERIFY_WITH_TIMEOUT((row = homeRow(program.content())).cover && row.title, 20000);
      QCOMPARE(row.cover->property("radius").toDouble(), 12.0);
      QCOMPARE(row.title->property("font").value<QFont>().pixelSize(), int(std::lround(15 * 1.5)));
    }

    // A second start on the same data folder: all of it is still so.
    env.store.reset();
    env.store = std::make_unique<PreferenceStore>(storeFile);
    PreferenceStore::setInstance(env.store.get());
    DownloadService::resetProcessStateForTests();
    Program program(env.store.get());
    QVERIFY(program.open());
    QTRY_VERIFY_WITH_TIMEOUT(program.root().player() && program.root().locale()->isEnglish(), kStepMs);
    QCOMPARE(program.theme().accentColor().rgba(), QRgb(0xFFFFFFFF));
    QCOMPARE(program.theme().tileRadius(), 12.0);
    QCOMPARE(program.theme().scale(), 1.5);
    QQuickItem *navHome = named(program.content(), QStringLiteral("navButton0"));
    QTRY_COMPARE_WITH_TIMEOUT(navHome->property("label").toString(), QStringLiteral("Home"), kStepMs);
    HomeRow row;
    QTRY_VERIFY_WITH_TIMEOUT((row = homeRow(program.content())).cover && row.title, 20000);
    QCOMPARE(row.cover->property("radius").toDouble(), 12.0);
    QCOMPARE(row.title->property("font").value<QFont>().pixelSize(), int(std::lround(15 * 1.5)));
    QVERIFY(program.openSettings());
    QQuickItem *settings = program.settingsScreen();
    QTRY_COMPARE_WITH_TIMEOUT(named(settings, QStringLiteral("serverField"))->property("text").toString(), address,
                              kStepMs);

    // The first profile's collection: a playlist on Home (the songs folder itself is shared by
    // every profile: Home's folder sync brings its files into whichever profile is active).
    const QString firstName = program.root().profiles()->active()->name();
    await(program.root().settings().createPlaylist(QStringLiteral("Road Trip")));
    auto *home = program.window()->findChild<QQuickItem *>(QStringLiteral("homeScreen"));
    QVERIFY(home);
    QMetaObject::invokeMethod(home, "reload");
    const auto homeLoaded = [&] {
      auto *controller = home->property("controller").value<QObject *>();
      return controller && !controller->property("loading").toBool();
    };
    QTRY_VERIFY_WITH_TIMEOUT(homeLoaded(), 20000);

    // A new profile "Work": it becomes active and Home shows its own, empty collection.
    QQuickItem *add = named(settings, QStringLiteral("newProfileButton"));
    program.scrollTo(add);
    click(add);
    QQuickItem *nameField = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(
        (nameField = named(program.content(), QStringLiteral("nameField"))) && nameField->hasActiveFocus(), kStepMs);
    QTRY_VERIFY_WITH_TIMEOUT(opened(program.window(), QStringLiteral("newProfileDialog")), kStepMs);
    typeText(program.window(), QStringLiteral("Work"));
    QTest::keyClick(program.window(), Qt::Key_Return);  // Enter does not close the dialog
    QTest::qWait(200);
    QVERIFY(opened(program.window(), QStringLiteral("newProfileDialog")));
    click(named(program.content(), QStringLiteral("confirmButton")));
    QTRY_COMPARE_WITH_TIMEOUT(program.root().profiles()->profiles().size(), 2, kStepMs);
    QCOMPARE(program.root().profiles()->active()->name(), QStringLiteral("Work"));
    QTRY_VERIFY_WITH_TIMEOUT(named(settings, QStringLiteral("profileRow_Work")), kStepMs);
    QVERIFY(named(named(settings, QStringLiteral("profileRow_Work")), QStringLiteral("activeCheck")));
    QVERIFY(openTab(program.window(), 0));
    QTRY_VERIFY_WITH_TIMEOUT(homeLoaded() && homeRow(program.content()).title, 20000);
    QVERIFY(!named(home, QStringLiteral("playlistCard")));
    QVERIFY(await(program.root().settings().getPlaylists()).isEmpty());

    // Switching back brings the first profile's collection back to Home.
    QVERIFY(program.openSettings());
    QQuickItem *firstRow = named(settings, QStringLiteral("profileRow_") + firstName);
    QVERIFY(firstRow);
    program.scrollTo(firstRow);
    click(firstRow, 60);
    QTRY_COMPARE_WITH_TIMEOUT(program.root().profiles()->active()->name(), firstName, kStepMs);
    QVERIFY(openTab(program.window(), 0));
    QTRY_VERIFY_WITH_TIMEOUT(homeLoaded() && named(home, QStringLiteral("playlistCard")), 20000);
    QVERIFY(homeRow(program.content()).title);

    // Deleting "Work" from its bin button: one profile remains, its row has no bin.
    QVERIFY(program.openSettings());
    QQuickItem *workRow = named(settings, QStringLiteral("profileRow_Work"));
    QVERIFY(workRow);
    program.scrollTo(workRow);
    click(named(workRow, QStringLiteral("deleteProfileButton")));
    QTRY_VERIFY_WITH_TIMEOUT(opened(program.window(), QStringLiteral("deleteProfileDialog")), kStepMs);
    QVERIFY(showing(program.content(),
                    QStringLiteral("All music in the \"Work\" profile will be deleted. Are you sure?")));
    click(named(program.content(), QStringLiteral("confirmButton")));
    QTRY_COMPARE_WITH_TIMEOUT(program.root().profiles()->profiles().size(), 1, kStepMs);
    QTRY_VERIFY_WITH_TIMEOUT(!named(settings, QStringLiteral("profileRow_Work")), kStepMs);
    QQuickItem *lastRow = named(settings, QStringLiteral("profileRow_") + firstName);
    QVERIFY(lastRow);
    QVERIFY(!named(lastRow, QStringLiteral("deleteProfileButton")));
  }
};

QTEST_MAIN(SettingsRoadTest)
#include "settings_road_test.moc"
