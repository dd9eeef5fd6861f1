#include "harness/bench_hooks.h"

#include "models/song.h"

#include "app/app_root.h"
#include "foundation/guarded.h"
#include "models/local_song.h"
#include "services/player_service.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <memory>

namespace BenchHooks {

long peakRssKb() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray &line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
  return -1;
}

void quitAfterFirstFrame(QQuickWindow *window) {
  // Told as the frame is swapped, on the thread that swaps it (the render thread of a threaded
  // render loop): the window's own handlers of the same signal run on the user-interface thread
  // after it and start what comes after the first frame (the tabs' loads, the playback restore),
  // which is no part of it. The program then ends after those handlers, as before.
  QObject::connect(
      window, &QQuickWindow::frameSwapped, window,
      [] {
        std::printf("FIRST_FRAME rss_kb=%ld\n", peakRssKb());
        std::fflush(stdout);
        QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
      },
      static_cast<Qt::ConnectionType>(Qt::DirectConnection | Qt::SingleShotConnection));
}

void quitAfterContentShown(QQuickWindow *window, int rows) {
  // The list is looked at on the user-interface thread as each frame is prepared, after the
  // items' polish (where a list view makes the rows it shows) and before the frame's state
  // goes to the renderer; the next frame swapped in is the first that draws it.
  auto shown = std::make_shared<std::atomic_bool>(false);
  auto list = std::make_shared<QPointer<QQuickItem>>();
  QObject::connect(window, &QQuickWindow::afterAnimating, window, [window, rows, shown, list] {
    if (*shown) return;
    if (!*list) *list = window->findChild<QQuickItem *>(QStringLiteral("homeList"));
    QQuickItem *home = *list;
    if (home && home->isVisible() && home->property("count").toInt() == rows) *shown = true;
  });
  auto told = std::make_shared<std::atomic_bool>(false);
  QObject::connect(
      window, &QQuickWindow::frameSwapped, window,
      [shown, told] {
        if (!*shown || told->exchange(true)) return;
        std::printf("CONTENT_SHOWN rss_kb=%ld\n", peakRssKb());
        std::fflush(stdout);
        QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
      },
      Qt::DirectConnection);
}

FrameCounter::FrameCounter(QQuickWindow *window, QObject *parent) : QObject(parent) {
  if (window) connect(window, &QQuickWindow::frameSwapped, this, [this] { ++m_frames; });
}

namespace {

// Once the song plays (and, asked for, is paused): "MEASURE_START", then after `ms`
// "MEASURE_END frames=<n>" and the end of the program.
void measureWhilePlaying(AppRoot *root, QQuickWindow *window, int ms, bool pause) {
  auto *frames = new FrameCounter(window, window);
  auto started = std::make_shared<bool>(false);
  auto *poll = new QTimer(window);
  // Looked at four times a second only until the song plays: the start is not measured.
  poll->setInterval(250);
  QObject::connect(poll, &QTimer::timeout, window, [=] {
    PlayerService *player = root ? root->player() : nullptr;
    if (!player || *started || !player->isPlaying() || player->position().count() <= 0) return;
    *started = true;
    poll->stop();
    auto begin = [=] {
      const int before = frames->frames();
      std::printf("MEASURE_START\n");
      std::fflush(stdout);
      QTimer::singleShot(ms, qApp, [frames, before] {
        std::printf("MEASURE_END frames=%d\n", frames->frames() - before);
        std::fflush(stdout);
        QCoreApplication::exit(0);
      });
    };
    if (!pause) {
      begin();
      return;
    }
    Guarded::run(player->togglePlay(), QStringLiteral("bench -> pause"));
    // The pause and what it redraws settle first.
    QTimer::singleShot(2000, window, begin);
  });
  poll->start();
}

}  // namespace

void install(AppRoot *root, QQuickWindow *window) {
  if (!window) return;
  if (qEnvironmentVariableIsSet("VIREL_EXIT_AFTER_FIRST_FRAME")) quitAfterFirstFrame(window);
  if (const int rows = qEnvironmentVariableIntValue("VIREL_BENCH_SHOWN_ROWS"); rows > 0)
    quitAfterContentShown(window, rows);
  if (qEnvironmentVariableIntValue("VIREL_BENCH_MINIMISE") == 1)
    QTimer::singleShot(0, window, [window] { window->showMinimized(); });
  if (const int ms = qEnvironmentVariableIntValue("VIREL_BENCH_MEASURE_MS"); ms > 0)
    measureWhilePlaying(root, window, ms, qEnvironmentVariableIntValue("VIREL_BENCH_PAUSE") == 1);
  const QString file = qEnvironmentVariable("VIREL_BENCH_PLAY");
  if (!file.isEmpty() && root) {
    QTimer::singleShot(0, root, [root, file] {
      if (!root->player()) return;
      if (Song::isNetworkAddress(file)) {  // a stream: the address itself
        const Song stream(QStringLiteral("bench"), QStringLiteral("bench"), QString(), QString(), 0, std::nullopt,
                          file, file);
        Guarded::run(root->player()->playSong(stream, {stream}), QStringLiteral("bench -> play"));
        return;
      }
      const LocalSong song(QStringLiteral("bench"), QFileInfo(file).completeBaseName(), QStringLiteral("Cihaz"),
                           QString(), file);
      Guarded::run(root->player()->playLocalSongs({song}, 0), QStringLiteral("bench -> play"));
    });
  }
  const int quitAfter = qEnvironmentVariableIntValue("VIREL_QUIT_AFTER_MS");
  if (quitAfter > 0) {
    // How many frames the window drew meanwhile: what an idle or playing window costs.
    auto *frames = new FrameCounter(window, window);
    QTimer::singleShot(quitAfter, qApp, [frames] {
      std::printf("FRAMES %d\n", frames->frames());
      std::fflush(stdout);
      QCoreApplication::exit(0);
    });
  }
}

}  // namespace BenchHooks
