#pragma once

#include <chrono>
#include <optional>

// The position the user sees, between the sound engine's readings of it.
//
// The engine's position is not followed as it moves (a dozen events a second): it is read when
// playback starts, stops, jumps or changes speed, and while it plays just after each whole
// second it passes. In between the clock runs on from the last reading, at the playback speed,
// while a source plays (open, not paused, not waiting for data) and never past the source's end.
//
// The clock knows nothing of the engine: every change and every reading comes with the time it
// happened, and it answers whether a reading is wanted, whether a reading is to be told
// (positionChanged) and when the next one is due. After each change of playback state the
// owner asks for a fresh reading (see wantReading()).
class PositionClock {
 public:
  using Time = std::chrono::steady_clock::time_point;
  using Ms = std::chrono::milliseconds;

  // How far a reading may be from where the clock had run to without counting as a jump (the
  // engine's clock lags the wall clock by a few tens of milliseconds as the sound begins).
  static constexpr Ms kTolerance{250};
  // A reading while playing is asked for this long after the position passes a whole second,
  // so that it lands in the new second.
  static constexpr Ms kReadPastSecond{15};

  // Where it stands at `when`.
  Ms at(Time when) const;
  bool running() const { return m_running; }

  // Play and pause, a source opened or ended, waiting for data, a speed change: each holds the
  // clock where it had run to under the old state at `now`, then runs it on (or not) under the
  // new one. Restarted: the engine began after an opening or a seek, or started over.
  void setPlaying(bool playing, Time now);
  void setOpen(bool open, Time now);
  void setWaitingForData(bool waiting, Time now);
  void setSpeed(double speed, Time now);
  void restarted(Time now) { update(now); }
  // Another source begins to open: it is not open, and a seek made in the last one is over.
  void sourceStarting(Time now);
  // The clock never runs past the source's end.
  void setDuration(std::optional<Ms> duration) { m_duration = duration; }

  bool playing() const { return m_playing; }
  bool open() const { return m_open; }
  bool waitingForData() const { return m_waitingForData; }
  double speed() const { return m_speed; }
  std::optional<Ms> duration() const { return m_duration; }

  // A seek to `target` was sent. Paused, the engine reads a little short of where an exact
  // seek went until playing resumes from the right place: until then the readings are taken
  // as the place sought (within the source's length). Refused: the seek went nowhere.
  void seekSent(Ms target);
  void seekRefused() { m_pausedSeek.reset(); }

  // Whether a reading is to be asked for now. While one is under way it is not: that one may
  // have been taken before the change, so it is thrown away when it comes and asked again.
  bool wantReading();
  // The reading asked for was sent to the engine (and is now under way).
  void readingSent() { m_readingUnderWay = true; }

  // What became of a reading.
  struct Taken {
    bool askAgain = false;  // taken from before a change: thrown away, ask for a new one
    bool tell = false;      // tell the position (it passed into another whole second, went back or jumped)
    Ms position{0};
    std::optional<Ms> nextReadingIn;  // while running: when to read again
  };
  // The reading under way came back at `now`: the engine's position, or none (nothing open,
  // between two sources), which reads as the start.
  Taken take(std::optional<Ms> reading, Time now);

 private:
  bool shouldRun() const;
  void hold(Time now);
  void update(Time now);

  bool m_playing = false;
  bool m_open = false;
  bool m_waitingForData = false;
  double m_speed = 1.0;
  std::optional<Ms> m_duration;

  Ms m_position{0};  // the last reading (or where the clock was held)
  Time m_positionAt;  // when it was taken
  bool m_running = false;
  std::optional<Ms> m_pausedSeek;  // where a seek while paused went
  Ms m_told{-1};                   // the position last told
  bool m_readingUnderWay = false;
  bool m_readAgain = false;  // asked for again while one was under way
};
