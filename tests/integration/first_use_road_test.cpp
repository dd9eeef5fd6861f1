// The tabs that are not shown at start, through the program's own window: Search, Downloads and
// Settings are built the first time they are opened (and kept), while their loads run from the
// start; every way into them still works after that first build.

#include "support/audio_fixtures.h"
#include "support/library_env.h"
#include "support/test_support.h"
#include "support/window_steps.h"

#include <QFile>
#include <QPointer>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(VirelPlugin)

using namespace WindowSteps;

namespace {

// Copies a tone of three seconds, encoded as mp3, to `folder`/`title`.mp3.
bool addTone(const QString &folder, const QString &title) {
  const QString made = AudioFixtures::tone(QStringLiteral("mp3"), 3.0, title);
  return !made.isEmpty() && QDir().mkpath(folder) && QFile::copy(made, QDir(folder).filePath(title + ".mp3"));
}

// The list's row count once it is `count`.
bool listsRows(QQuickItem *list, int count) { return list && list->property("count").toInt() == count; }

}  // namespace

class FirstUseRoadTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { qputenv("VIREL_AUDIO_OUTPUT", "null"); }

  void tabsBuiltWhenFirstOpened() {
    TestSupport::LibraryEnv env;
    for (const QString title : {"Morning Walk", "Evening Tide"}) QVERIFY(addTone(env.musicDir(), title));

    ProgramWindow program(env.store.get());
    QVERIFY(program.open());
    QQuickWindow *window = program.window();
    QQuickItem *content = program.content();
    AppRoot &root = program.root();

    // At start only Home is built. The other tabs' loads still ran: the folder sync (the
    // Downloads tab's) found both files, and Home lists them.
    QTRY_VERIFY_WITH_TIMEOUT(tabsLoaded(window), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(showing(content, QStringLiteral("Morning Walk")), kStepMs);
    for (const char *unbuilt : {"searchScreenField", "libraryList", "downloadsList", "settingsPage", "addToPlaylist"})
      QVERIFY2(!window->findChild<QObject *>(QLatin1String(unbuilt)), unbuilt);

    // A search text given before the Search tab exists (a scene, the desktop) is what its first
    // build shows and filters by.
    root.setSearchText(QStringLiteral("morn"));
    QVERIFY(openTab(window, 1));
    QQuickItem *search = named(content, QStringLiteral("searchScreen"));
    QVERIFY(search);
    QQuickItem *library = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(listsRows(library = named(search, QStringLiteral("libraryList")), 1), kStepMs);
    QTRY_VERIFY_WITH_TIMEOUT(rowOf(library, 0) && showing(rowOf(library, 0), QStringLiteral("Morning Walk")), kStepMs);
    const QPointer<QQuickItem> field = named(search, QStringLiteral("searchScreenField"));
    QVERIFY(field);
    QCOMPARE(field->property("text").toString(), QStringLiteral("morn"));
    // Its clear button and typing work on the page built late.
    click(named(search, QStringLiteral("searchScreenClear")));
    QTRY_VERIFY_WITH_TIMEOUT(listsRows(library, 2), kStepMs);
    click(field);
    typeText(window, QStringLiteral("tide"));
    QTRY_VERIFY_WITH_TIMEOUT(listsRows(library, 1), kStepMs);
    QTRY_VERIFY_WITH_TIMEOUT(rowOf(library, 0) && showing(rowOf(library, 0), QStringLiteral("Evening Tide")), kStepMs);

    // Kept, not built again: away to Home and back by the keyboard shortcut, the same field with
    // the same text.
    QTest::keyClick(window, Qt::Key_Escape);  // the field gives up the keys
    QVERIFY(openTab(window, 0));
    QTRY_VERIFY_WITH_TIMEOUT(!search->isVisible(), kStepMs);
    QTest::keyClick(window, Qt::Key_F, Qt::ControlModifier);
    QTRY_COMPARE_WITH_TIMEOUT(root.selectedTab(), 1, kStepMs);
    QTRY_VERIFY_WITH_TIMEOUT(field && field->isVisible(), kStepMs);
    QCOMPARE(named(search, QStringLiteral("searchScreenField")), field.data());
    QCOMPARE(field->property("text").toString(), QStringLiteral("tide"));
    QTest::keyClick(window, Qt::Key_Escape);

    // Downloads, built when opened, lists the songs its sync found at start.
    QVERIFY(openTab(window, 2));
    QQuickItem *downloads = named(content, QStringLiteral("downloadsScreen"));
    QVERIFY(downloads);
    QTRY_VERIFY_WITH_TIMEOUT(listsRows(named(downloads, QStringLiteral("downloadsList")), 2), kStepMs);

    // Settings, built when opened: its refresh button (scrolled to through the screen, as the
    // screenshots do) reads the library's size again; its account button opens the account page
    // with the sign-in form, and Esc goes back to the same Settings page.
    QVERIFY(openTab(window, 3));
    QQuickItem *settings = named(content, QStringLiteral("settingsScreen"));
    QVERIFY(settings);
    const auto scrollTo = [&](const char *name) {
      QQuickItem *target = named(settings, QLatin1String(name));
      if (target) QMetaObject::invokeMethod(settings, "scrollTo", Q_ARG(QVariant, QVariant::fromValue(target)));
      QTest::qWait(50);
      return target;
    };
    click(scrollTo("settingsRefreshButton"));
    QQuickItem *count = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((count = named(settings, QStringLiteral("songCountTile"))) &&
                                 count->property("value").toString() == QStringLiteral("2"),
                             kStepMs);
    const QPointer<QQuickItem> settingsPage = named(settings, QStringLiteral("settingsPage"));
    QVERIFY(settingsPage);
    click(scrollTo("accountButton"));
    QTRY_VERIFY_WITH_TIMEOUT(named(content, QStringLiteral("signInCard")), kStepMs);
    QTRY_VERIFY_WITH_TIMEOUT(settled(window), kStepMs);
    QVERIFY(named(content, QStringLiteral("emailField")));
    QTest::keyClick(window, Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!named(content, QStringLiteral("signInCard")) && settled(window), kStepMs);
    QTRY_VERIFY_WITH_TIMEOUT(settingsPage && settingsPage->isVisible(), kStepMs);
    QCOMPARE(named(settings, QStringLiteral("settingsPage")), settingsPage.data());
  }
};

QTEST_MAIN(FirstUseRoadTest)
#include "first_use_road_test.moc"
