#include "app/bench_hooks.h"

#include "models/song.h"

#include "app/app_root.h"
#include "foundation/guarded.h"
#include "models/local_song.h"
#include "services/player_service.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QQuickWindow>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace BenchHooks {

// Takes the peak from the VmHWM line of Linux's process status: "VmHWM:   51234 kB" loses its
// first six characters, is trimmed and split at the space, giving 51234. Returns -1 where the file
// cannot be opened or has no such line.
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

void install(AppRoot *root, QQuickWindow *window) {
  if (!window) return;
  if (qEnvironmentVariableIsSet("VIREL_EXIT_AFTER_FIRST_FRAME")) quitAfterFirstFrame(window);
  const QString file = qEnvironmentVariable("VIREL_BENCH_PLAY");
  if (!file.isEmpty() && root) {
    // Runs once the event loop turns, and not at all if the root is gone by then. Without a player
    // it does nothing.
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
  // An unset or non-numeric variable reads as 0, which leaves the timer off.
  const int quitAfter = qEnvironmentVariableIntValue("VIREL_QUIT_AFTER_MS");
  if (quitAfter > 0) {
    // How many frames the window drew meanwhile: what an idle or playing window costs.
    auto frames = std::make_shared<int>(0);
    // Both lambdas share ownership of the counter, which therefore outlives this function.
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [frames] { ++*frames; });
    QTimer::singleShot(quitAfter, qApp, [frames] {
      std::printf("FRAMES %d\n", *frames);
      std::fflush(stdout);
      QCoreApplication::exit(0);
    });
  }
}

}  // namespace BenchHooks
