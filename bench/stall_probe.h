#pragma once

// What the benchmarks of the window share: a probe of the longest time the user-interface
// thread was blocked, and a way to run the event loop until something is done.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <functional>

// Records the longest gap between ticks of a 1-ms timer while it runs.
class StallProbe : public QObject {
 public:
  StallProbe() {
    m_timer.setInterval(1);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] {
      const double gap = m_sinceTick.nsecsElapsed() / 1e6;
      if (gap > m_maxGapMs) {
        m_maxGapMs = gap;
        m_maxGapAtMs = m_run.nsecsElapsed() / 1e6;
      }
      m_sinceTick.restart();
    });
  }
  void start() {
    m_sinceTick.start();
    m_run.start();
    m_timer.start();
  }
  void stop() { m_timer.stop(); }
  // From now on: what the caller did since the last tick (a benchmark's own look through a
  // large list before its step) is not counted in the next gap.
  void reset() {
    m_maxGapMs = 0;
    m_sinceTick.restart();
  }
  double maxGapMs() const { return m_maxGapMs; }
  // When the longest gap ended, in ms since start().
  double maxGapAtMs() const { return m_maxGapAtMs; }

 private:
  QTimer m_timer;
  QElapsedTimer m_sinceTick;
  QElapsedTimer m_run;
  double m_maxGapMs = 0;
  double m_maxGapAtMs = 0;
};

// Runs the event loop until `done` answers true (at most `limitMs`).
inline void spinUntil(const std::function<bool()> &done, qint64 limitMs = 120000) {
  QElapsedTimer limit;
  limit.start();
  while (!done() && limit.elapsed() < limitMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}
