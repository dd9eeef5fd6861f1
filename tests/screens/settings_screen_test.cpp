/*
 * Drives the settings screen's controller through its public calls and checks what ends up in its
 * properties, its message list and the settings store. A test that needs a screen first builds its
 * own ScreenEnv and then a Screen on top of it, so tests do not share an environment. Calls that
 * return a task are run to their end with await, while the start... calls return at once and are
 * followed through their running flag with QTRY polling. Slots ending in _data fill a table, and
 * the slot of the same name runs once per row. Labels, colours and link rules are checked without
 * a screen.
 */
#include "screens/settings_screen.h"
#include "services/folder_opener.h"
#include "services/locale_controller.h"
#include "services/theme_controller.h"
#include "support/companion_server.h"
#include "support/screen_env.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using TestSupport::await;
using TestSupport::ScreenEnv;

namespace {

using Screen = TestSupport::ScreenUnderTest<SettingsScreenController>;

// Answers a fixed verdict and counts what it was asked.
class FakeUrlOpener : public UrlOpener {
 public:
  // The two answers are separate so that a refusal can be told from a failed attempt: with can
  // false and opens true, only the check stands in the way.
  bool can = true;
  bool opens = true;
  // Filled before the answer is given, so a failed open counts as a call too.
  QList<QUrl> opened;
  bool canOpen(const QUrl &) override { return can; }
  bool open(const QUrl &url) override {
    opened.append(url);
    return opens;
  }
};

}  // namespace

class SettingsScreenTest : public QObject {
  Q_OBJECT

 private slots:
  // Creation: the field shows the store's default address, the tiles show "..." and 0 until
  // the load has read the songs folder and the library.
  void startFillsFieldAndTiles() {
    ScreenEnv env;
    env.addFile(QStringLiteral("a.mp3"));
    env.addFile(QStringLiteral("b.mp3"));
    env.scan();
    Screen screen(env);
    // Both files were added and scanned before the screen was made, so the 0 below means "not
    // loaded yet" and not an empty library.
    QCOMPARE(screen->songsFolderText(), QStringLiteral("..."));
    QCOMPARE(screen->localSongCount(), 0);
    await(screen->startup());
    QCOMPARE(screen->serverAddress(), SettingsService::kDefaultServerAddress);
    QCOMPARE(screen->songsFolderText(), await(env.downloads.songsDir()));
    QCOMPARE(screen->localSongCount(), 2);

    // The field does not follow later changes of the stored address.
    await(env.settings.setServerAddress(QStringLiteral("http://10.0.0.1:3000")));
    // Loading again after the stored address changed shows that a reload leaves the field alone;
    // text being typed would otherwise be lost.
    await(screen->load());
    QCOMPARE(screen->serverAddress(), SettingsService::kDefaultServerAddress);
  }

  void saveServer_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");  // empty: nothing stored
    QTest::addColumn<bool>("said");
    QTest::newRow("trailing slash") << QStringLiteral("http://192.168.1.5:3000/")
                                    << QStringLiteral("http://192.168.1.5:3000") << true;
    QTest::newRow("spaces around") << QStringLiteral("  http://h:1  ") << QStringLiteral("http://h:1") << true;
    QTest::newRow("only one slash dropped") << QStringLiteral("http://h:1//") << QStringLiteral("http://h:1/")
                                            << true;
    // Trimming leaves nothing here, so the save ends without a write and without a message.
    QTest::newRow("spaces only") << QStringLiteral("   ") << QString() << false;
    QTest::newRow("empty") << QString() << QString() << false;
  }
  void saveServer() {
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QFETCH(bool, said);
    ScreenEnv env;
    Screen screen(env);
    screen->setServerAddress(typed);
    await(screen->saveServer());
    // A missing key becomes an empty string in the comparison below, which is how the blank rows
    // match their empty column.
    const std::optional<QString> raw = env.store->getString(SettingsService::kServerAddressKey);
    QCOMPARE(raw.value_or(QString()), stored);
    QCOMPARE(screen.messages, said ? QStringList{QStringLiteral("Server address saved.")} : QStringList());
    QCOMPARE(screen->serverAddress(), typed);  // the field keeps what was typed
  }

  // The test uses the field's text, saved or not, shows its progress, and stores nothing.
  void testServerReportsReachability() {
    ScreenEnv env;
    CompanionServer server;
    QVERIFY(server.start());
    Screen screen(env);
    // The slash and space make the field differ from the server's own address, so success shows
    // that the test copes with the same untidy input as saving does.
    screen->setServerAddress(server.address() + QStringLiteral("/ "));
    // The spy must exist before the start: the flag is already true when startTestServer()
    // returns, and a later spy would miss that first change.
    QSignalSpy testing(screen.controller.get(), &SettingsScreenController::testingChanged);
    screen->startTestServer();
    QVERIFY(screen->testing());
    screen->startTestServer();  // disabled while running: no second test
    QTRY_VERIFY_WITH_TIMEOUT(!screen->testing(), 20000);
    // One run changes the flag twice, to true and back to false. A second run would add further
    // changes and a second message.
    QCOMPARE(testing.count(), 2);
    QCOMPARE(screen.messages, QStringList{QStringLiteral("Connected to the server successfully!")});
    QVERIFY(!env.store->getString(SettingsService::kServerAddressKey));

    // The field still holds the address that has just worked, so the stopped server is the only
    // difference in the next test.
    server.stop();
    await(screen->testServer());
    QCOMPARE(screen.messages.last(), QStringLiteral("Could not reach the server. Check the address."));

    screen->setServerAddress(QStringLiteral("not an address"));
    await(screen->testServer());
    QCOMPARE(screen.messages.last(), QStringLiteral("Could not reach the server. Check the address."));
    // One message per finished test: one success and two failures. The repeated failure text is
    // added again, not merged with the one before it.
    QCOMPARE(screen.messages.size(), 3);
  }

  void openFolder_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<bool>("ok");
    // The Unix commands true and false do nothing but exit with 0 and 1, so they play a browser
    // that succeeds and one that fails. The third row names a program that cannot be started at
    // all.
    QTest::newRow("browser ran") << QStringLiteral("true") << true;
    QTest::newRow("browser failed") << QStringLiteral("false") << false;
    QTest::newRow("no browser") << QStringLiteral("/nonexistent/browser") << false;
  }
  void openFolder() {
    QFETCH(QString, program);
    QFETCH(bool, ok);
    ScreenEnv env;
    Screen screen(env);
    QStringList asked;
    // The path is taken by value so that the coroutine keeps its own copy across the co_await. The
    // captures live in the lambda object and not in the coroutine's frame, so that object has to
    // stay alive until the task ends.
    screen->setFolderOpener([&asked, program](QString path) -> QCoro::Task<bool> {
      asked.append(path);
      QCoro::Task<bool> opening = FolderOpener::openWith(program, path);
      co_return co_await opening;
    });
    // Not read yet: nothing happens.
    await(screen->openFolder());
    QVERIFY(asked.isEmpty() && screen.messages.isEmpty());

    await(screen->load());
    const QString path = await(env.downloads.songsDir());
    QSignalSpy opening(screen.controller.get(), &SettingsScreenController::openingFolderChanged);
    screen->startOpenFolder();
    QVERIFY(screen->openingFolder());
    screen->startOpenFolder();  // the tile cannot be tapped while opening
    QTRY_VERIFY_WITH_TIMEOUT(!screen->openingFolder(), 20000);
    QCOMPARE(opening.count(), 2);
    // A single entry shows that neither the call before load() nor the second start reached the
    // opener.
    QCOMPARE(asked, QStringList{path});
    QCOMPARE(screen.messages, QStringList{ok ? QStringLiteral("Songs folder opened")
                                             : QStringLiteral("Could not open folder: ") + path});
  }

  void openDiscord_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("can");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<int>("openCalls");
    QTest::addColumn<bool>("failed");
    QTest::newRow("opened") << QStringLiteral("https://discord.gg/x") << true << true << 1 << false;
    // The opener would succeed if asked, yet no call is expected: canOpen() decides first, and its
    // refusal alone produces the message.
    QTest::newRow("refused") << QStringLiteral("https://discord.gg/x") << false << true << 0 << true;
    // Here the attempt is made once and its false result leads to the same message as a refusal.
    QTest::newRow("open failed") << QStringLiteral("https://discord.gg/x") << true << false << 1 << true;
  }
  void openDiscord() {
    QFETCH(QString, link);
    QFETCH(bool, can);
    QFETCH(bool, opens);
    QFETCH(int, openCalls);
    QFETCH(bool, failed);
    ScreenEnv env;
    Screen screen(env);
    FakeUrlOpener opener;
    opener.can = can;
    opener.opens = opens;
    // The controller is given the address of a local object, so the opener has to live until
    // openDiscord() has finished.
    screen->setUrlOpener(&opener);
    screen->setInviteLinkForTests(link);
    await(screen->openDiscord());
    QCOMPARE(opener.opened.size(), openCalls);
    QCOMPARE(screen.messages, failed ? QStringList{QStringLiteral("Could not open link.")} : QStringList());
  }

  // The desktop opener takes web links only: a file or program link never starts anything.
  void desktopOpenerTakesWebLinksOnly() {
    DesktopUrlOpener opener;
    QVERIFY(opener.canOpen(QUrl(QStringLiteral("https://discord.gg/virelmusic"))));
    QVERIFY(!opener.canOpen(QUrl(QStringLiteral("file:///etc/passwd"))));
    // A web scheme alone is not enough; this link has no host.
    QVERIFY(!opener.canOpen(QUrl(QStringLiteral("https://"))));
    QVERIFY(!opener.canOpen(QUrl()));
    QVERIFY(!SettingsScreenController::inviteLink().isEmpty());
    // The built-in invite link has to pass the same check, or the button could only ever report a
    // failure with this opener.
    QVERIFY(opener.canOpen(QUrl(SettingsScreenController::inviteLink())));
    QVERIFY(!SettingsScreenController::version().isEmpty());
  }

  // Choosing the language in force writes nothing; the other one switches and is stored.
  void languageChoice() {
    ScreenEnv env;
    // Made before the screen that receives its address, so it is destroyed after the screen.
    LocaleController locale(env.store.get());
    await(locale.load());
    Screen screen(env);
    screen->setLocale(&locale);
    QSignalSpy changed(&locale, &LocaleController::changed);
    // With nothing stored the language in force is not English, so false asks for what is already
    // set.
    screen->chooseLanguage(false);
    // chooseLanguage() is not awaited, so an unwanted write could come after it returns. The wait
    // gives it time to show up before the checks.
    QTest::qWait(50);
    QCOMPARE(changed.count(), 0);
    QVERIFY(!env.store->getString(QString::fromLatin1(LocaleController::kLocaleKey)));
    screen->chooseLanguage(true);
    QTRY_COMPARE_WITH_TIMEOUT(env.store->getString(QString::fromLatin1(LocaleController::kLocaleKey)).value_or(QString()),
                              QStringLiteral("en"), 5000);
    QVERIFY(locale.isEnglish());
    QCOMPARE(changed.count(), 1);
  }

  // Create, switch and delete: rows follow the service, the tiles show the active profile's
  // library after each action.
  void profilesCardFollowsTheService() {
    ScreenEnv env;
    env.addFile(QStringLiteral("a.mp3"));
    env.scan();
    Screen screen(env);
    await(screen->startup());
    QCOMPARE(screen->profileRows().size(), 1);
    QVERIFY(!screen->canDeleteProfiles());
    QCOMPARE(screen->localSongCount(), 1);
    // Kept because the rows change below, and later steps need this profile's id whatever the list
    // then looks like.
    const QString firstId = screen->profileRows().first().toMap().value(QStringLiteral("id")).toString();

    QSignalSpy rows(screen.controller.get(), &SettingsScreenController::profilesChanged);
    QTest::qSleep(3);
    await(screen->create(QStringLiteral("  ")));  // blank: the default name
    // Only a lower bound: creating a profile may announce its rows more than once.
    QVERIFY(rows.count() >= 1);
    QCOMPARE(screen->profileRows().size(), 2);
    // A copy of the row as it is now, with the new profile last and active. Its id stays usable
    // after the list changes.
    const QVariantMap created = screen->profileRows().last().toMap();
    QCOMPARE(created.value(QStringLiteral("name")).toString(), QString::fromUtf8(ProfileService::kDefaultName));
    QVERIFY(created.value(QStringLiteral("active")).toBool());
    QVERIFY(!screen->profileRows().first().toMap().value(QStringLiteral("active")).toBool());
    QVERIFY(screen->canDeleteProfiles());
    // The new profile's library: the songs folder walked into it.
    QTRY_COMPARE_WITH_TIMEOUT(screen->localSongCount(), int(await(env.settings.getLocalSongs()).size()), 20000);

    await(screen->switchTo(firstId));
    QVERIFY(screen->profileRows().first().toMap().value(QStringLiteral("active")).toBool());
    QTRY_COMPARE_WITH_TIMEOUT(screen->localSongCount(), 1, 20000);

    // Deleting the active profile makes the first remaining one active and reloads.
    const QString createdId = created.value(QStringLiteral("id")).toString();
    await(screen->switchTo(createdId));
    // The expected count is read again on each try, so the tile is compared with the active
    // profile's library as it stands at that moment.
    QTRY_COMPARE_WITH_TIMEOUT(screen->localSongCount(), int(await(env.settings.getLocalSongs()).size()), 20000);
    await(screen->remove(firstId));
    QCOMPARE(screen->profileRows().size(), 1);
    QVERIFY(screen->profileRows().first().toMap().value(QStringLiteral("active")).toBool());
    QVERIFY(!screen->canDeleteProfiles());
    QTRY_COMPARE_WITH_TIMEOUT(screen->localSongCount(), int(await(env.settings.getLocalSongs()).size()), 20000);

    // An unknown id changes nothing; the last profile is never deleted.
    await(screen->switchTo(QStringLiteral("nope")));
    await(screen->remove(createdId));
    QCOMPARE(screen->profileRows().size(), 1);
  }

  // Each value goes through all three functions, so some rows are ordinary for a radius but far
  // outside the range of a scale. The slider keeps to 0.8 to 1.5, while the labels show the value
  // unclamped.
  void appearanceLabels_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("radius");
    QTest::addColumn<QString>("scale");
    QTest::addColumn<double>("sliderScale");
    // As a radius 8.0 reads "8 px"; as a scale it is 8.0 * 100 = "800%", and the slider stops at
    // its upper end, 1.5.
    QTest::newRow("defaults") << 8.0 << QStringLiteral("8 px") << QStringLiteral("800%") << 1.5;
    QTest::newRow("one") << 1.0 << QStringLiteral("1 px") << QStringLiteral("100%") << 1.0;
    // 12.5 becomes 13, where rounding halves to the even number would give 12.
    QTest::newRow("halves away from zero") << 12.5 << QStringLiteral("13 px") << QStringLiteral("1250%") << 1.5;
    QTest::newRow("85 percent") << 0.85 << QStringLiteral("1 px") << QStringLiteral("85%") << 0.85;
    // The label still says 50% although the slider stands at 0.8, its lower end.
    QTest::newRow("below range") << 0.5 << QStringLiteral("1 px") << QStringLiteral("50%") << 0.8;
    QTest::newRow("zero") << 0.0 << QStringLiteral("0 px") << QStringLiteral("0%") << 0.8;
    QTest::newRow("150") << 1.5 << QStringLiteral("2 px") << QStringLiteral("150%") << 1.5;
  }
  void appearanceLabels() {
    QFETCH(double, value);
    QFETCH(QString, radius);
    QFETCH(QString, scale);
    QFETCH(double, sliderScale);
    QCOMPARE(SettingsScreenController::radiusLabel(value), radius);
    QCOMPARE(SettingsScreenController::scaleLabel(value), scale);
    QCOMPARE(SettingsScreenController::scaleSliderValue(value), sliderScale);
  }

  // The slider's position for an out-of-range stored scale does not rewrite the store.
  void outOfRangeScaleIsShownNotRewritten() {
    ScreenEnv env;
    // Written before the theme controller loads, so load() meets a value above the slider's upper
    // end of 1.5.
    env.store->setDouble(QString::fromLatin1(ThemeController::kScaleKey), 2.5);
    ThemeController theme(env.store.get());
    await(theme.load());
    QCOMPARE(theme.scale(), 2.5);
    QCOMPARE(SettingsScreenController::scaleSliderValue(theme.scale()), 1.5);
    // A missing key would give 0 and fail, so this also shows that the entry was not removed.
    QCOMPARE(env.store->getDouble(QString::fromLatin1(ThemeController::kScaleKey)).value_or(0), 2.5);
  }

  void accentPresetsAndContrast() {
    const QList<QRgb> &presets = SettingsScreenController::accentPresets();
    QCOMPARE(presets.size(), 16);
    // QRgb holds alpha in its top byte, so the leading FF means fully opaque.
    QCOMPARE(presets.first(), QRgb(0xFF1DB954));
    QCOMPARE(presets.at(14), QRgb(0xFFFFFFFF));
    QVERIFY(SettingsScreenController::isLight(QColor(Qt::white)));
    QVERIFY(SettingsScreenController::isLight(QColor::fromRgba(0xFFFFE000)));
    QVERIFY(!SettingsScreenController::isLight(QColor::fromRgba(0xFF1DB954)));
    QVERIFY(SettingsScreenController::sameColor(QColor::fromRgba(0xFFFFFFFF), QColor(Qt::white)));
    // The colours differ only in alpha, 0xFE against 0xFF, so alpha counts in the comparison.
    // fromRgba() is needed here because QColor's constructor from a QRgb ignores alpha.
    QVERIFY(!SettingsScreenController::sameColor(QColor::fromRgba(0xFEFFFFFF), QColor(Qt::white)));
  }
};

// Runs the tests on a QCoreApplication, so no display is needed. The moc file has to be included
// below because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(SettingsScreenTest)
#include "settings_screen_test.moc"
