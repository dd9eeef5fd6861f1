// The road a user walks with the keyboard alone, through the program's own window: from the
// start to a song, playing it, putting it in a new playlist from its row's menu, the
// full-screen player, liking the song there, its Up next list, moving a song down in it, and
// back out with Esc. Every step is a key pressed on the window; no mouse event reaches it.
// Each failure says which step of the walk did not work, and where the focus was.

#include "support/keyboard_steps.h"
#include "support/library_env.h"
#include "support/window_steps.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(VirelPlugin)

using TestSupport::await;
using namespace WindowSteps;
using namespace KeyboardSteps;

namespace {

// What a step's failure says: the step, what went wrong, and where the keyboard focus was.
QByteArray failure(const char *step, const QString &what, QQuickWindow *window, const QStringList &route = {}) {
  QString text = QStringLiteral("step \"%1\": %2 (the focus is on %3)")
                     .arg(QLatin1String(step), what, focusName(window));
  // The stops in order, a stop repeated at once counted rather than listed again.
  QStringList stops;
  for (int i = 0, n = 1; i < route.size(); ++i, ++n) {
    if (i + 1 < route.size() && route.at(i + 1) == route.at(i)) continue;
    stops.append(n > 1 ? QStringLiteral("%1 (%2 times)").arg(route.at(i)).arg(n) : route.at(i));
    n = 0;
  }
  if (!stops.isEmpty()) text += QStringLiteral("; Tab went through: ") + stops.join(QStringLiteral(", "));
  return text.toUtf8();
}

// The key that moves the focused row of the Up next list one place down.
constexpr Qt::Key kMoveKey = Qt::Key_Down;
constexpr Qt::KeyboardModifiers kMoveModifiers = Qt::AltModifier;

QStringList titles(const QList<Song> &songs) {
  QStringList out;
  for (const Song &song : songs) out.append(song.title());
  return out;
}

}  // namespace

class KeyboardRoadTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { qputenv("VIREL_AUDIO_OUTPUT", "null"); }

  void aSongFromTheStartToUpNextAndBackWithTheKeysAlone() {
    TestSupport::LibraryEnv env;
    QVERIFY2(addSongs(env, {QStringLiteral("Alpha"), QStringLiteral("Bravo"), QStringLiteral("Charlie")}, 30.0),
             "the encoder could not make the songs");
    ProgramWindow program(env.store.get());
    QVERIFY(program.open());
    QQuickWindow *window = program.window();
    QQuickItem *content = program.content();
    AppRoot &root = program.root();
    window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(window));
    NoPointer noPointer(window);
    QStringList route;

    // The start: Ctrl+3 shows the Downloads tab; Tab brings the focus into its song list.
    const char *step = "reach a song";
    QTest::keyClick(window, Qt::Key_3, Qt::ControlModifier);
    QTRY_VERIFY2_WITH_TIMEOUT(root.selectedTab() == 2, failure(step, QStringLiteral("Ctrl+3 did not show Downloads"), window),
                              kStepMs);
    QQuickItem *list = nullptr;
    QTRY_VERIFY2_WITH_TIMEOUT((list = program.item(QStringLiteral("downloadsList"))) &&
                                  list->property("count").toInt() == 3 && rowOf(list, 2),
                              failure(step, QStringLiteral("the song list did not show the three songs"), window),
                              30000);
    QVERIFY2(tabTo(window, [&](QQuickItem *item) { return within(item, list); }, &route),
             failure(step, QStringLiteral("Tab never brought the focus into the song list"), window, route));
    // Home goes to the first song, Down to the second.
    QTest::keyClick(window, Qt::Key_Home);
    QTest::keyClick(window, Qt::Key_Down);
    QTRY_VERIFY2_WITH_TIMEOUT(list->property("currentIndex").toInt() == 1,
                              failure(step,
                                      QStringLiteral("Home and Down left the list at row %1, not the second song")
                                          .arg(list->property("currentIndex").toInt()),
                                      window),
                              kStepMs);

    // Enter plays it.
    step = "play it";
    QTest::keyClick(window, Qt::Key_Return);
    QTRY_VERIFY2_WITH_TIMEOUT(miniTitle(program) == QStringLiteral("Bravo") && root.player()->isPlaying(),
                              failure(step, QStringLiteral("Enter on the second row did not play \"Bravo\" (playing: \"%1\")")
                                                .arg(miniTitle(program)),
                                      window),
                              kPlayMs);
    const QString bravoId = root.player()->current()->id();
    QVERIFY2(within(window->activeFocusItem(), list), failure(step, QStringLiteral("the focus left the song list"), window));

    // Shift+F10 opens the row's menu; Down to "Add to playlist", Enter; the sheet's New Playlist
    // row, Enter; the name typed, Enter.
    step = "add it to a new playlist";
    QTest::keyClick(window, Qt::Key_F10, Qt::ShiftModifier);
    QTRY_VERIFY2_WITH_TIMEOUT(opened(window, QStringLiteral("rowMenu")),
                              failure(step, QStringLiteral("Shift+F10 opened no menu for the row"), window), kStepMs);
    QObject *menu = openedPopup(window, QStringLiteral("rowMenu"));
    QVERIFY(menu);
    for (int i = 0; i < 6 && menu->property("currentIndex").toInt() != 0; ++i) QTest::keyClick(window, Qt::Key_Down);
    QVERIFY2(menu->property("currentIndex").toInt() == 0,
             failure(step, QStringLiteral("Down never reached the menu's \"Add to playlist\""), window));
    QTest::keyClick(window, Qt::Key_Return);
    QTRY_VERIFY2_WITH_TIMEOUT(opened(window, QStringLiteral("addToPlaylistSheet")),
                              failure(step, QStringLiteral("Enter on \"Add to playlist\" opened no sheet"), window),
                              kStepMs);
    route.clear();
    QVERIFY2(tabToNamed(window, QStringLiteral("newPlaylistRow"), &route, 20),
             failure(step, QStringLiteral("Tab never reached the sheet's \"New Playlist\" row"), window, route));
    QTest::keyClick(window, Qt::Key_Return);
    QQuickItem *field = nullptr;
    QTRY_VERIFY2_WITH_TIMEOUT((field = named(content, QStringLiteral("nameField"))) && field->hasActiveFocus(),
                              failure(step, QStringLiteral("Enter on \"New Playlist\" gave no name field the focus"),
                                      window),
                              kStepMs);
    typeText(window, QStringLiteral("Road"));
    QTest::keyClick(window, Qt::Key_Return);
    QTRY_VERIFY2_WITH_TIMEOUT(showing(content, QStringLiteral("Added to \"Road\"")),
                              failure(step, QStringLiteral("Enter in the name field did not add the song"), window),
                              kStepMs);
    const QList<Playlist> playlists = await(root.settings().getPlaylists());
    QVERIFY2(playlists.size() == 1 && playlists.first().songIds() == QStringList{bravoId},
             failure(step, QStringLiteral("the playlist \"Road\" does not hold exactly the song"), window));
    QTRY_VERIFY2_WITH_TIMEOUT(settled(window), failure(step, QStringLiteral("the sheet did not close"), window),
                              kStepMs);
    QTRY_VERIFY2_WITH_TIMEOUT(within(window->activeFocusItem(), list),
                              failure(step, QStringLiteral("the focus did not come back to the song list"), window),
                              kStepMs);

    // Tab to the mini player, Enter: the full-screen player.
    step = "open the full-screen player";
    route.clear();
    QVERIFY2(tabToNamed(window, QStringLiteral("miniPlayer"), &route),
             failure(step, QStringLiteral("Tab never reached the mini player"), window, route));
    QQuickItem *miniFocus = window->activeFocusItem();
    QTest::keyClick(window, Qt::Key_Return);
    QQuickItem *player = nullptr;
    QTRY_VERIFY2_WITH_TIMEOUT((player = named(content, QStringLiteral("playerScreen"))) && settled(window),
                              failure(step, QStringLiteral("Enter on the mini player did not open the player"), window),
                              kStepMs);

    // Tab to the like button, Space.
    step = "like it";
    route.clear();
    QVERIFY2(tabToNamed(window, QStringLiteral("playerLikeButton"), &route),
             failure(step, QStringLiteral("Tab never reached the like button"), window, route));
    QTest::keyClick(window, Qt::Key_Space);
    QQuickItem *like = named(player, QStringLiteral("playerLikeButton"));
    QTRY_VERIFY2_WITH_TIMEOUT(like && like->property("icon").toString() == QStringLiteral("favorite"),
                              failure(step, QStringLiteral("Space on the like button did not like the song"), window),
                              kStepMs);
    QVERIFY2(root.player()->isPlaying(), failure(step, QStringLiteral("Space also paused the song"), window));

    // Tab to Up next, Enter.
    step = "open Up next";
    route.clear();
    QVERIFY2(tabToNamed(window, QStringLiteral("queueButton"), &route),
             failure(step, QStringLiteral("Tab never reached the Up next button"), window, route));
    QTest::keyClick(window, Qt::Key_Return);
    QTRY_VERIFY2_WITH_TIMEOUT(player->property("queueShown").toBool() && named(player, QStringLiteral("queueList")),
                              failure(step, QStringLiteral("Enter on Up next did not show the list"), window), kStepMs);

    // Into the list, to its first song, and that song one place down.
    step = "move a song down";
    QQuickItem *queue = named(player, QStringLiteral("queueList"));
    route.clear();
    QVERIFY2(tabTo(window, [&](QQuickItem *item) { return within(item, queue); }, &route, 30),
             failure(step, QStringLiteral("Tab never brought the focus into the Up next list"), window, route));
    QTest::keyClick(window, Qt::Key_Home);
    const QStringList before = titles(root.player()->upNext());
    QCOMPARE(before.size(), 3);
    QStringList moved = before;
    moved.swapItemsAt(0, 1);
    QTest::keyClick(window, kMoveKey, kMoveModifiers);
    QTRY_VERIFY2_WITH_TIMEOUT(titles(root.player()->upNext()) == moved,
                              failure(step, QStringLiteral("Alt+Down on the first row left the queue as %1")
                                                .arg(titles(root.player()->upNext()).join(QStringLiteral(", "))),
                                      window),
                              kStepMs);
    // The mini player is hidden under the full-screen player: the player itself tells the song.
    QVERIFY2(root.player()->hasCurrent() && root.player()->current()->id() == bravoId && root.player()->isPlaying(),
             failure(step, QStringLiteral("the move changed the song in play"), window));

    // Esc closes Up next only; Esc again the player; the focus is back on the mini player.
    step = "close everything with Esc";
    QTest::keyClick(window, Qt::Key_Escape);
    QTRY_VERIFY2_WITH_TIMEOUT(!player->property("queueShown").toBool(),
                              failure(step, QStringLiteral("the first Esc did not close Up next"), window), kStepMs);
    QVERIFY2(named(content, QStringLiteral("playerScreen")),
             failure(step, QStringLiteral("the first Esc closed the player as well as Up next"), window));
    QTest::keyClick(window, Qt::Key_Escape);
    QTRY_VERIFY2_WITH_TIMEOUT(!named(content, QStringLiteral("playerScreen")) && settled(window),
                              failure(step, QStringLiteral("the second Esc did not close the player"), window), kStepMs);
    QTRY_VERIFY2_WITH_TIMEOUT(window->activeFocusItem() == miniFocus,
                              failure(step, QStringLiteral("the focus did not come back to the mini player"), window),
                              kStepMs);
    QVERIFY2(root.player()->isPlaying(), failure(step, QStringLiteral("the song stopped on the way"), window));

    QCOMPARE(noPointer.events(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(tabsLoaded(window), kStepMs);
  }
};

QTEST_MAIN(KeyboardRoadTest)
#include "keyboard_road_test.moc"
