#pragma once

class AppRoot;
class QQuickWindow;

// Hooks for the benchmarks, off unless their environment variables are set:
// VIREL_EXIT_AFTER_FIRST_FRAME=1 prints "FIRST_FRAME rss_kb=<peak>" when the first frame is
// drawn and quits; VIREL_BENCH_PLAY=<file or http(s) address> plays it at start and VIREL_QUIT_AFTER_MS
// quits after that many milliseconds.
namespace BenchHooks {
void install(AppRoot *root, QQuickWindow *window);
// Prints "FIRST_FRAME rss_kb=<peak>" as `window` swaps its first frame in, then quits.
void quitAfterFirstFrame(QQuickWindow *window);
long peakRssKb();
}  // namespace BenchHooks
