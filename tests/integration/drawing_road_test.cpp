// What the window draws while a song plays, through the program's own window under the test
// display: a playing song redraws the window about once a second (the mini player's line, or
// the full-screen player's clock and seek bar), and a minimised or hidden window draws nothing
// while the song plays on, its mini player catching up once it is shown again (real libmpv).

#include "harness/bench_hooks.h"
#include "services/player_service.h"
#include "support/library_env.h"
#include "support/window_steps.h"

#include <QElapsedTimer>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(VirelPlugin)

using namespace std::chrono_literals;
using TestSupport::LibraryEnv;
using namespace WindowSteps;

namespace {

// Long enough to play through every stretch below, short enough that the mini player's line
// moves by many pixels a second.
constexpr double kSongSeconds = 60.0;
// Frames are counted over this stretch of playing.
constexpr int kCountMs = 5000;
// Drawn at most about once a second; above this (1.6 a second) the window draws for what
// does not move on screen.
constexpr int kMostFrames = 8;

// Whether a short message is on screen (it fades in and out).
bool messageShown(ProgramWindow &app) {
  return findVisible(app.content(), [](QQuickItem *item) {
           return QByteArray(item->metaObject()->className()).startsWith("SnackBar");
         }) != nullptr;
}

// Plays the one song of the library and waits until it plays on and the window is at rest
// (the library's message, shown as the folder sync ends, has gone).
bool startPlaying(ProgramWindow &app) {
  if (!playFromDownloads(app, 1, 0)) return false;
  PlayerService *player = app.root().player();
  return QTest::qWaitFor([&] { return player->isPlaying() && player->position() >= 1500ms; }, kPlayMs) &&
         QTest::qWaitFor([&] { return settled(app.window()) && tabsLoaded(app.window()) && !messageShown(app); },
                         kStepMs);
}

// Waits until the window has drawn nothing for a while: what moved after the last step (a
// page sliding in, a tooltip under the pointer fading in) has come to rest. Playing on draws
// about once a second, so such a pause comes between two of those frames. Empty when it came,
// else what the window drew meanwhile.
QString atRest(QQuickWindow *window) {
  QElapsedTimer sinceFrame, waited;
  sinceFrame.start();
  waited.start();
  int frames = 0;
  const QMetaObject::Connection drawn = QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
    sinceFrame.restart();
    ++frames;
  });
  const bool rested = QTest::qWaitFor([&] { return sinceFrame.elapsed() > 600; }, kStepMs);
  QObject::disconnect(drawn);
  if (rested) return {};
  return QStringLiteral("the window never rested: %1 frames in %2 ms").arg(frames).arg(waited.elapsed());
}

qreal progressWidth(ProgramWindow &app) {
  QQuickItem *fill = app.item(QStringLiteral("progressFill"));
  return fill ? fill->width() : -1;
}

}  // namespace

class DrawingRoadTest : public QObject {
  Q_OBJECT

 private slots:
  void playingDrawsAboutOnceASecond_data() {
    QTest::addColumn<bool>("fullScreenPlayer");
    QTest::newRow("mini player") << false;
    QTest::newRow("full-screen player") << true;
  }
  void playingDrawsAboutOnceASecond() {
    QFETCH(bool, fullScreenPlayer);
    LibraryEnv env;
    QVERIFY(addSongs(env, {QStringLiteral("Long")}, kSongSeconds));
    ProgramWindow app(env.store.get());
    QVERIFY(app.open());
    QVERIFY(startPlaying(app));
    if (fullScreenPlayer) {
      click(app.item(QStringLiteral("miniTitle")));
      QTRY_VERIFY_WITH_TIMEOUT(app.item(QStringLiteral("seekSlider")), kStepMs);
      QTRY_VERIFY_WITH_TIMEOUT(settled(app.window()), kStepMs);
    }
    const QString restless = atRest(app.window());
    QVERIFY2(restless.isEmpty(), qPrintable(restless));

    BenchHooks::FrameCounter frames(app.window());
    const auto before = app.root().player()->position();
    QTest::qWait(kCountMs);
    QVERIFY2(app.root().player()->position() >= before + 3s, "the song did not play on");
    QVERIFY2(frames.frames() >= 2, "the window did not follow the playing song");
    QVERIFY2(frames.frames() <= kMostFrames,
             qPrintable(QStringLiteral("%1 frames in %2 ms of playing").arg(frames.frames()).arg(kCountMs)));
  }

  void nothingDrawsMinimisedOrHidden_data() {
    QTest::addColumn<bool>("minimise");
    QTest::newRow("minimised") << true;
    QTest::newRow("hidden") << false;
  }
  void nothingDrawsMinimisedOrHidden() {
    QFETCH(bool, minimise);
    LibraryEnv env;
    QVERIFY(addSongs(env, {QStringLiteral("Long")}, kSongSeconds));
    ProgramWindow app(env.store.get());
    QVERIFY(app.open());
    QVERIFY(startPlaying(app));
    PlayerService *player = app.root().player();

    if (minimise)
      app.window()->showMinimized();
    else
      app.window()->hide();
    QTRY_VERIFY_WITH_TIMEOUT(!player->viewsShown(), kStepMs);
    const QString restless = atRest(app.window());  // the frame of the change itself
    QVERIFY2(restless.isEmpty(), qPrintable(restless));
    const qreal frozen = progressWidth(app);
    const auto before = player->position();
    BenchHooks::FrameCounter frames(app.window());
    QTest::qWait(3000);
    QVERIFY2(player->position() >= before + 2s, "the song did not play on");
    QCOMPARE(frames.frames(), 0);
    QCOMPARE(progressWidth(app), frozen);

    app.window()->showNormal();
    QTRY_VERIFY_WITH_TIMEOUT(player->viewsShown(), kStepMs);
    // The mini player shows where the song is now, not where it was left.
    QTRY_VERIFY_WITH_TIMEOUT(progressWidth(app) > frozen, kStepMs);
    QTRY_VERIFY_WITH_TIMEOUT(frames.frames() > 0, kStepMs);
  }
};

QTEST_MAIN(DrawingRoadTest)
#include "drawing_road_test.moc"
