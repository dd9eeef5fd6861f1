#pragma once

#include <QObject>
#include <QPointer>

class AppRoot;
class QQuickWindow;

// Hooks for the benchmarks, installed by the harness program (main.cpp here) and by the
// benchmarks' bare-window floors, off unless their environment variables are set:
// VIREL_EXIT_AFTER_FIRST_FRAME=1 prints "FIRST_FRAME rss_kb=<peak>" when the first frame is
// drawn and quits; VIREL_BENCH_PLAY=<file or http(s) address> plays it at start and VIREL_QUIT_AFTER_MS
// quits after that many milliseconds. VIREL_BENCH_MEASURE_MS=<ms> prints "MEASURE_START" once
// the song plays and "MEASURE_END frames=<frames drawn meanwhile>" that long after, then quits;
// with VIREL_BENCH_MINIMISE=1 the window is minimised first, with VIREL_BENCH_PAUSE=1 the song
// is paused once it plays. VIREL_BENCH_SHOWN_ROWS=<n> prints "CONTENT_SHOWN rss_kb=<peak>" when
// a frame is swapped in that shows Home's library list with its n rows, then quits.
namespace BenchHooks {
void install(AppRoot *root, QQuickWindow *window);
// Prints "FIRST_FRAME rss_kb=<peak>" as `window` swaps its first frame in, then quits.
void quitAfterFirstFrame(QQuickWindow *window);
// Prints "CONTENT_SHOWN rss_kb=<peak>" as `window` swaps in the first frame that shows Home's
// library list visible with `rows` rows, then quits.
void quitAfterContentShown(QQuickWindow *window, int rows);
long peakRssKb();

// Counts the frames a window draws from its creation on.
class FrameCounter : public QObject {
 public:
  explicit FrameCounter(QQuickWindow *window, QObject *parent = nullptr);
  int frames() const { return m_frames; }

 private:
  int m_frames = 0;
};
}  // namespace BenchHooks
