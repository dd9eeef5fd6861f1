// The window as a desktop window, through the program's own window under the test display:
// resizing from its edges and corners, the maximise/restore icon, the placement kept across a
// restart, the keyboard with a song playing, Esc and the mouse's back button on every kind of
// page, queued snack messages, and a sound device that cannot be opened (real libmpv).

#include "app/window_geometry.h"
#include "platform/qt_window_host.h"
#include "services/preference_store.h"
#include "support/audio_fixtures.h"
#include "support/library_env.h"
#include "support/window_steps.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(VirelPlugin)

using namespace std::chrono_literals;
using TestSupport::await;
using TestSupport::LibraryEnv;
using namespace WindowSteps;

namespace {

// Places `window` at `to` as the window system would, and waits until the window has told
// the change through its signals, which the program follows: geometry() answers at once, the
// signals come with the window system's event, and a window closed before it would never have
// been seen at `to`.
void placeWindow(QWindow *window, const QRect &to) {
  const QRect from = window->geometry();
  QSignalSpy x(window, &QWindow::xChanged), y(window, &QWindow::yChanged);
  QSignalSpy width(window, &QWindow::widthChanged), height(window, &QWindow::heightChanged);
  window->setGeometry(to);
  QTRY_VERIFY_WITH_TIMEOUT((from.x() == to.x() || x.count() > 0) && (from.y() == to.y() || y.count() > 0) &&
                               (from.width() == to.width() || width.count() > 0) &&
                               (from.height() == to.height() || height.count() > 0),
                           kStepMs);
  QCOMPARE(window->geometry(), to);
}

// A press on `item`'s middle, a move by `by` in steps, and the release: a person dragging.
void drag(QQuickWindow *window, QQuickItem *item, QPoint by) {
  QVERIFY(item);
  // The grips follow the window's size once its content has been resized.
  QTRY_VERIFY_WITH_TIMEOUT(laidOut(window), kStepMs);
  const QPoint start = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
  const QPoint globalStart = window->mapToGlobal(start);
  QTest::mousePress(window, Qt::LeftButton, {}, start);
  for (int step = 1; step <= 4; ++step) {
    // The window may move under the mouse: aim at the same place of the screen.
    const QPoint global = globalStart + by * step / 4;
    QTest::mouseMove(window, window->mapFromGlobal(global));
  }
  QTest::mouseRelease(window, Qt::LeftButton, {}, window->mapFromGlobal(globalStart + by));
}

QString maximizeIcon(ProgramWindow &app) {
  QQuickItem *button = app.item(QStringLiteral("maximizeButton"));
  return button ? button->property("icon").toString() : QString();
}

// The snack bar of the window itself (screens have their own).
QQuickItem *windowSnack(ProgramWindow &app) {
  for (QQuickItem *child : app.content()->childItems())
    if (child->objectName() == QLatin1String("snackBar")) return child;
  return nullptr;
}

}  // namespace

class WindowRoadTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { qputenv("VIREL_AUDIO_OUTPUT", "null"); }

  void resizesFromEdgesAndCornersWithinTheMinimum() {
    LibraryEnv env;
    ProgramWindow app(env.store.get(), inStoredLanguage());
    QVERIFY(app.open());
    placeWindow(app.window(), QRect(200, 150, 900, 700));

    // The right edge follows the mouse: 120 px wider, nothing else moves.
    drag(app.window(), app.item(QStringLiteral("gripRight")), QPoint(120, 0));
    QTRY_COMPARE_WITH_TIMEOUT(app.window()->geometry(), QRect(200, 150, 1020, 700), kStepMs);
    // The top-left corner: the left and top edges follow, the bottom-right corner stays.
    drag(app.window(), app.item(QStringLiteral("gripTopLeft")), QPoint(-50, -40));
    QTRY_COMPARE_WITH_TIMEOUT(app.window()->geometry(), QRect(150, 110, 1070, 740), kStepMs);
    // The bottom-right corner pushed far inwards stops at the minimum size.
    drag(app.window(), app.item(QStringLiteral("gripBottomRight")), QPoint(-2000, -2000));
    QTRY_COMPARE_WITH_TIMEOUT(app.window()->geometry(), QRect(QPoint(150, 110), WindowGeometry::kMinimumSize), kStepMs);
    // The left edge pulled inwards past the minimum: the right edge stays where it was.
    drag(app.window(), app.item(QStringLiteral("gripLeft")), QPoint(300, 0));
    QTRY_COMPARE_WITH_TIMEOUT(app.window()->geometry(), QRect(QPoint(150, 110), WindowGeometry::kMinimumSize), kStepMs);

    // A maximised window has no grips.
    click(app.item(QStringLiteral("maximizeButton")));
    QTRY_VERIFY_WITH_TIMEOUT(app.window()->windowStates().testFlag(Qt::WindowMaximized), kStepMs);
    QTRY_VERIFY_WITH_TIMEOUT(!app.item(QStringLiteral("gripRight")), kStepMs);
  }

  // The geometry arithmetic of the host's own resize, edge by edge.
  void resizeArithmetic_data() {
    QTest::addColumn<int>("edges");
    QTest::addColumn<QPoint>("delta");
    QTest::addColumn<QRect>("expected");
    const int left = Qt::LeftEdge, right = Qt::RightEdge, top = Qt::TopEdge, bottom = Qt::BottomEdge;
    QTest::newRow("right grows") << right << QPoint(50, 9) << QRect(100, 100, 650, 500);
    QTest::newRow("bottom shrinks") << bottom << QPoint(0, -60) << QRect(100, 100, 600, 440);
    QTest::newRow("left grows leftwards") << left << QPoint(-30, 0) << QRect(70, 100, 630, 500);
    QTest::newRow("top-right corner") << (top | right) << QPoint(20, -20) << QRect(100, 80, 620, 520);
    QTest::newRow("bottom-left to the minimum") << (bottom | left) << QPoint(900, -900) << QRect(220, 100, 480, 400);
    QTest::newRow("top to the maximum") << top << QPoint(0, -5000) << QRect(100, -400, 600, 1000);
  }
  void resizeArithmetic() {
    QFETCH(int, edges);
    QFETCH(QPoint, delta);
    QFETCH(QRect, expected);
    QCOMPARE(QtWindowHost::resized(QRect(100, 100, 600, 500), Qt::Edges(edges), delta, QSize(480, 400),
                                   QSize(2000, 1000)),
             expected);
  }

  void restoreIconFollowsTheRealState() {
    LibraryEnv env;
    ProgramWindow app(env.store.get(), inStoredLanguage());
    QVERIFY(app.open());
    QTRY_COMPARE_WITH_TIMEOUT(maximizeIcon(app), QStringLiteral("crop_square"), kStepMs);
    // The button maximises; the icon shows the overlapping squares.
    click(app.item(QStringLiteral("maximizeButton")));
    QTRY_VERIFY_WITH_TIMEOUT(app.window()->windowStates().testFlag(Qt::WindowMaximized), kStepMs);
    QTRY_COMPARE_WITH_TIMEOUT(maximizeIcon(app), QStringLiteral("filter_none"), kStepMs);
    // ... and restores.
    click(app.item(QStringLiteral("maximizeButton")));
    QTRY_VERIFY_WITH_TIMEOUT(!app.window()->windowStates().testFlag(Qt::WindowMaximized), kStepMs);
    QTRY_COMPARE_WITH_TIMEOUT(maximizeIcon(app), QStringLiteral("crop_square"), kStepMs);
    // A change the program did not make (the system, a keyboard shortcut of the desktop).
    app.window()->showMaximized();
    QTRY_COMPARE_WITH_TIMEOUT(maximizeIcon(app), QStringLiteral("filter_none"), kStepMs);
    // Dragging the caption of a maximised window restores it, and the icon follows.
    QQuickItem *title = app.item(QStringLiteral("titleBar"));
    QVERIFY(title);
    const QPoint at = title->mapToScene(QPointF(300, 22)).toPoint();
    QTest::mousePress(app.window(), Qt::LeftButton, {}, at);
    QTest::mouseMove(app.window(), at + QPoint(10, 10));
    QTest::mouseMove(app.window(), at + QPoint(40, 60));
    QTest::mouseRelease(app.window(), Qt::LeftButton, {}, at + QPoint(40, 60));
    QTRY_VERIFY_WITH_TIMEOUT(!app.window()->windowStates().testFlag(Qt::WindowMaximized), kStepMs);
    QTRY_COMPARE_WITH_TIMEOUT(maximizeIcon(app), QStringLiteral("crop_square"), kStepMs);
    // A double click on the caption maximises again.
    QTest::mouseDClick(app.window(), Qt::LeftButton, {}, title->mapToScene(QPointF(300, 22)).toPoint());
    QTRY_COMPARE_WITH_TIMEOUT(maximizeIcon(app), QStringLiteral("filter_none"), kStepMs);
  }

  void placementIsKeptAcrossARestart() {
    LibraryEnv env;
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect placed(screen.x() + 40, screen.y() + 30, 700, 620);
    {
      ProgramWindow app(env.store.get(), inStoredLanguage());
      QVERIFY(app.open());
      placeWindow(app.window(), placed);
    }  // closed: the placement is written
    {
      ProgramWindow app(env.store.get(), inStoredLanguage());
      QVERIFY(app.open());
      QCOMPARE(app.window()->geometry(), placed);
      QVERIFY(!app.window()->windowStates().testFlag(Qt::WindowMaximized));
      app.window()->showMaximized();
      QTRY_VERIFY_WITH_TIMEOUT(app.window()->windowStates().testFlag(Qt::WindowMaximized), kStepMs);
    }
    {
      // Maximised again at the next start; restoring gives the remembered size and place.
      ProgramWindow app(env.store.get(), inStoredLanguage());
      QVERIFY(app.open());
      QTRY_VERIFY_WITH_TIMEOUT(app.window()->windowStates().testFlag(Qt::WindowMaximized), kStepMs);
      QTRY_COMPARE_WITH_TIMEOUT(maximizeIcon(app), QStringLiteral("filter_none"), kStepMs);
      click(app.item(QStringLiteral("maximizeButton")));
      QTRY_COMPARE_WITH_TIMEOUT(app.window()->geometry(), placed, kStepMs);
    }

    // A place on no current screen (a monitor unplugged since): the default size, centred.
    WindowGeometry::write(*env.store, {QRect(-20000, -20000, 800, 650), false});
    ProgramWindow app(env.store.get(), inStoredLanguage());
    QVERIFY(app.open());
    const QSize size = WindowGeometry::kDefaultSize.boundedTo(screen.size()).expandedTo(WindowGeometry::kMinimumSize);
    QCOMPARE(app.window()->geometry().size(), size);
    QVERIFY(qAbs(app.window()->geometry().center().x() - screen.center().x()) <= 1);
    QVERIFY(qAbs(app.window()->geometry().center().y() - screen.center().y()) <= 1);
  }

  void placementArithmetic_data() {
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QRect>("expected");
    const QList<QRect> screens{QRect(0, 0, 1920, 1040), QRect(1920, 0, 1280, 1024)};
    QTest::newRow("nothing saved") << QString() << QRect(410, 140, 1100, 760);
    QTest::newRow("on the second screen")
        << R"({"x":2000,"y":50,"width":900,"height":700,"maximized":false})" << QRect(2000, 50, 900, 700);
    QTest::newRow("caption just above every screen")
        << R"({"x":100,"y":-40,"width":900,"height":700,"maximized":false})" << QRect(410, 140, 1100, 760);
    QTest::newRow("larger than its screen: brought within it")
        << R"({"x":2000,"y":0,"width":3000,"height":3000,"maximized":true})" << QRect(2000, 0, 1280, 1024);
    QTest::newRow("below the minimum") << R"({"x":10,"y":10,"width":100,"height":100})" << QRect(10, 10, 480, 600);
    QTest::newRow("not an object") << R"([1,2])" << QRect(410, 140, 1100, 760);
    QTest::newRow("zero width") << R"({"x":10,"y":10,"width":0,"height":700})" << QRect(410, 140, 1100, 760);
  }
  void placementArithmetic() {
    QFETCH(QString, saved);
    QFETCH(QRect, expected);
    const QList<QRect> screens{QRect(0, 0, 1920, 1040), QRect(1920, 0, 1280, 1024)};
    QCOMPARE(WindowGeometry::place(WindowGeometry::fromJson(saved), screens, screens.first()), expected);
  }

  void keyboardWithASongPlaying() {
    LibraryEnv env;
    QVERIFY(addSongs(env, {QStringLiteral("First"), QStringLiteral("Second"), QStringLiteral("Third")}, 40.0));
    ProgramWindow app(env.store.get());
    QVERIFY(app.open());
    PlayerService *player = app.root().player();
    QVERIFY(playFromDownloads(app, 3, 0));
    QTRY_VERIFY_WITH_TIMEOUT(!miniTitle(app).isEmpty(), kPlayMs);
    const QString first = miniTitle(app);  // the first row, in the library's order
    QTRY_VERIFY_WITH_TIMEOUT(player->isPlaying(), kPlayMs);
    QTRY_VERIFY_WITH_TIMEOUT(settled(app.window()), kStepMs);

    // Space pauses and plays.
    QTest::keyClick(app.window(), Qt::Key_Space);
    QTRY_VERIFY_WITH_TIMEOUT(!player->isPlaying(), kStepMs);
    QTest::keyClick(app.window(), Qt::Key_Space);
    QTRY_VERIFY_WITH_TIMEOUT(player->isPlaying(), kStepMs);

    // Ctrl+Right / Ctrl+Left: next and previous (the queue is in the library's order).
    QTest::keyClick(app.window(), Qt::Key_Right, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(miniTitle(app) != first, kPlayMs);
    const QString second = miniTitle(app);
    QTest::qWait(300);
    QCOMPARE(miniTitle(app), second);  // one step only
    QTest::keyClick(app.window(), Qt::Key_Left, Qt::ControlModifier);
    QTRY_COMPARE_WITH_TIMEOUT(miniTitle(app), first, kPlayMs);

    // Shift+Right / Shift+Left: ten seconds on and back.
    QTest::keyClick(app.window(), Qt::Key_Right, Qt::ShiftModifier);
    QTRY_VERIFY_WITH_TIMEOUT(player->positionMs() >= 10000 && player->positionMs() < 16000, kStepMs);
    QTest::keyClick(app.window(), Qt::Key_Right, Qt::ShiftModifier);
    QTRY_VERIFY_WITH_TIMEOUT(player->positionMs() >= 20000, kStepMs);
    QTest::keyClick(app.window(), Qt::Key_Left, Qt::ShiftModifier);
    QTRY_VERIFY_WITH_TIMEOUT(player->positionMs() >= 10000 && player->positionMs() < 17000, kStepMs);

    // Ctrl+Down / Ctrl+Up: volume by 5 %.
    QTest::keyClick(app.window(), Qt::Key_Down, Qt::ControlModifier);
    QTRY_COMPARE_WITH_TIMEOUT(player->volume(), 0.95, kStepMs);
    QTest::keyClick(app.window(), Qt::Key_Down, Qt::ControlModifier);
    QTRY_COMPARE_WITH_TIMEOUT(player->volume(), 0.9, kStepMs);
    QTest::keyClick(app.window(), Qt::Key_Up, Qt::ControlModifier);
    QTRY_COMPARE_WITH_TIMEOUT(player->volume(), 0.95, kStepMs);

    // Ctrl+1..4 select the tabs.
    for (int tab : {0, 3, 2, 1}) {
      QTest::keyClick(app.window(), Qt::Key(Qt::Key_1 + tab), Qt::ControlModifier);
      QTRY_COMPARE_WITH_TIMEOUT(app.root().selectedTab(), tab, kStepMs);
    }

    // Ctrl+F: the Search tab with the typing focus in its field; keys then type.
    QTest::keyClick(app.window(), Qt::Key_1, Qt::ControlModifier);
    QTRY_COMPARE_WITH_TIMEOUT(app.root().selectedTab(), 0, kStepMs);
    QTest::keyClick(app.window(), Qt::Key_F, Qt::ControlModifier);
    QTRY_COMPARE_WITH_TIMEOUT(app.root().selectedTab(), 1, kStepMs);
    QQuickItem *field = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((field = app.item(QStringLiteral("searchField"))) && field->hasActiveFocus(), kStepMs);
    QTest::keyClick(app.window(), Qt::Key_A);
    QTest::keyClick(app.window(), Qt::Key_Space);
    QTest::keyClick(app.window(), Qt::Key_2, Qt::ControlModifier);
    QTRY_COMPARE_WITH_TIMEOUT(app.root().searchText(), QStringLiteral("a "), kStepMs);
    QVERIFY(player->isPlaying());  // the space went into the field
    QCOMPARE(app.root().selectedTab(), 1);
    // Esc leaves the field; the keys act on the player again.
    QTest::keyClick(app.window(), Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!field->hasActiveFocus(), kStepMs);
    QTest::keyClick(app.window(), Qt::Key_Space);
    QTRY_VERIFY_WITH_TIMEOUT(!player->isPlaying(), kStepMs);
  }

  void escAndTheBackButtonCloseTheTopmost() {
    LibraryEnv env;
    QVERIFY(addSongs(env, {QStringLiteral("Solo")}, 20.0));
    ProgramWindow app(env.store.get());
    QVERIFY(app.open());
    QVERIFY(playFromDownloads(app, 1, 0));
    QTRY_COMPARE_WITH_TIMEOUT(miniTitle(app), QStringLiteral("Solo"), kPlayMs);
    QQuickItem *pages = app.window()->findChild<QQuickItem *>(QStringLiteral("pages"));
    QVERIFY(pages);

    // The full-screen player: Esc closes it; opened again, the mouse's back button does.
    click(app.item(QStringLiteral("miniPlayer")), 30);
    QTRY_VERIFY_WITH_TIMEOUT(app.item(QStringLiteral("closePlayerButton")) && settled(app.window()), kStepMs);
    QTest::keyClick(app.window(), Qt::Key_Escape);
    QTRY_COMPARE_WITH_TIMEOUT(pages->property("depth").toInt(), 1, kStepMs);
    QTRY_VERIFY_WITH_TIMEOUT(settled(app.window()), kStepMs);
    click(app.item(QStringLiteral("miniPlayer")), 30);
    QTRY_VERIFY_WITH_TIMEOUT(app.item(QStringLiteral("closePlayerButton")) && settled(app.window()), kStepMs);
    QTest::mouseClick(app.window(), Qt::BackButton, {}, QPoint(300, 300));
    QTRY_COMPARE_WITH_TIMEOUT(pages->property("depth").toInt(), 1, kStepMs);

    // A playlist page with its rename dialog open: Esc closes the dialog first, then the page.
    const Playlist playlist = await(app.root().settings().createPlaylist(QStringLiteral("Evening")));
    QVERIFY(openTab(app.window(), 0));
    QQuickItem *refresh = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((refresh = app.item(QStringLiteral("refreshButton"))) && refresh->isEnabled(), 30000);
    click(refresh);
    QQuickItem *card = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((card = app.item(QStringLiteral("playlistCard"))), 60000);
    click(card);
    QTRY_VERIFY_WITH_TIMEOUT(app.item(QStringLiteral("renameButton")) && settled(app.window()), kStepMs);
    click(app.item(QStringLiteral("renameButton")));
    QTRY_VERIFY_WITH_TIMEOUT(opened(app.window(), QStringLiteral("renameDialog")), kStepMs);
    QTest::keyClick(app.window(), Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(settled(app.window()), kStepMs);
    QCOMPARE(pages->property("depth").toInt(), 2);
    QTest::keyClick(app.window(), Qt::Key_Escape);
    QTRY_COMPARE_WITH_TIMEOUT(pages->property("depth").toInt(), 1, kStepMs);
    QCOMPARE(await(app.root().settings().getPlaylist(playlist.id()))->name(), QStringLiteral("Evening"));
    // On the home page Esc has nothing to close.
    QTRY_VERIFY_WITH_TIMEOUT(settled(app.window()), kStepMs);
    QTest::keyClick(app.window(), Qt::Key_Escape);
    QTest::qWait(100);
    QCOMPARE(pages->property("depth").toInt(), 1);
  }

  void snackMessagesQueue() {
    LibraryEnv env;
    ProgramWindow app(env.store.get(), inStoredLanguage());
    QVERIFY(app.open());
    QQuickItem *snack = windowSnack(app);
    QVERIFY(snack);
    emit app.root().playbackErrorShown(QStringLiteral("first message"));
    emit app.root().playbackErrorShown(QStringLiteral("second message"));
    QTRY_COMPARE_WITH_TIMEOUT(snack->property("text").toString(), QStringLiteral("first message"), kStepMs);
    QVERIFY(snack->property("opacity").toDouble() > 0);
    // The first keeps its time; the second follows it.
    QTest::qWait(2000);
    QCOMPARE(snack->property("text").toString(), QStringLiteral("first message"));
    QTRY_COMPARE_WITH_TIMEOUT(snack->property("text").toString(), QStringLiteral("second message"), kStepMs);
    QTRY_VERIFY_WITH_TIMEOUT(snack->property("opacity").toDouble() == 1.0, kStepMs);
    QTRY_VERIFY_WITH_TIMEOUT(!snack->isVisible(), kStepMs);
  }

  // A tool tip stays while the pointer rests on its button and is in no click's way: the window
  // counts as settled under it, and not while a menu is open.
  void aToolTipDoesNotKeepTheWindowUnsettled() {
    LibraryEnv env;
    // Two songs: the Downloads tab offers its sort menu.
    const QString song = AudioFixtures::tone(QStringLiteral("mp3"));
    QVERIFY(!song.isEmpty() && QDir().mkpath(env.musicDir()));
    for (const QString name : {QStringLiteral("a.mp3"), QStringLiteral("b.mp3")})
      QVERIFY(QFile::copy(song, QDir(env.musicDir()).filePath(name)));
    ProgramWindow app(env.store.get(), inStoredLanguage());
    QVERIFY(app.open());
    QVERIFY(openTab(app.window(), 2));
    QQuickItem *scan = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((scan = app.item(QStringLiteral("scanButton"))) && app.item(QStringLiteral("sortButton")) &&
                                 settled(app.window()),
                             kStepMs);
    QTest::mouseMove(app.window(), scan->mapToScene(QPointF(scan->width() / 2, scan->height() / 2)).toPoint());
    const QString tip = app.root().locale()->t(QStringLiteral("scan_folder_tooltip"));
    QTRY_VERIFY_WITH_TIMEOUT(showing(app.content(), tip), kStepMs);
    QVERIFY(settled(app.window()));

    click(app.item(QStringLiteral("sortButton")));
    QTRY_VERIFY_WITH_TIMEOUT(opened(app.window(), QStringLiteral("sortMenu")), kStepMs);
    QVERIFY(!settled(app.window()));
  }

  void soundDeviceThatCannotOpen() {
    LibraryEnv env;
    QVERIFY(addSongs(env, {QStringLiteral("First"), QStringLiteral("Second"), QStringLiteral("Third")}, 5.0));
    // Read when the engine starts, at the first play.
    qputenv("VIREL_AUDIO_OUTPUT", "virel-no-such-output");
    ProgramWindow app(env.store.get());
    QVERIFY(app.open());
    QQuickItem *snack = windowSnack(app);
    QVERIFY(snack);
    int shown = 0;
    QObject::connect(&app.root(), &AppRoot::playbackErrorShown, &app.root(), [&](const QString &) { ++shown; });
    const QString message = QStringLiteral(
        "Could not open the sound device. Check that it is connected and not in use, then press play again.");

    QVERIFY(playFromDownloads(app, 3, 0));
    QTRY_COMPARE_WITH_TIMEOUT(snack->property("text").toString(), message, kPlayMs);
    // The queue stays at the song played (the first row), not playing, and the message came once.
    const QString played = miniTitle(app);
    QVERIFY(!played.isEmpty());
    QTest::qWait(1500);
    PlayerService *player = app.root().player();
    QCOMPARE(miniTitle(app), played);
    QCOMPARE(player->current()->title(), played);
    QVERIFY(!player->isPlaying());
    QCOMPARE(shown, 1);
    QCOMPARE(snack->property("pending").toList().size(), 0);
    QVERIFY(!app.root().handler()->playerError().has_value());

    // The next play tries the device again: one more message, still at the first song.
    click(app.item(QStringLiteral("playPauseButton")));
    QTRY_COMPARE_WITH_TIMEOUT(shown, 2, kPlayMs);
    QTest::qWait(1000);
    QCOMPARE(shown, 2);
    QCOMPARE(miniTitle(app), played);
    QVERIFY(!player->isPlaying());
    qputenv("VIREL_AUDIO_OUTPUT", "null");
  }
};

QTEST_MAIN(WindowRoadTest)
#include "window_road_test.moc"
