/*
 * Works out the position from an anchor (a position and the time it was taken) plus the time since
 * then multiplied by the speed. State changes first move the anchor to now, then decide whether
 * the clock runs; take() replaces the anchor with the engine's reading and plans the next one.
 */
#include "platform/position_clock.h"

#include <algorithm>
#include <cmath>
#include <utility>

using namespace std::chrono;

PositionClock::Ms PositionClock::at(Time when) const {
  if (!m_running) return m_position;
  const auto ran = duration_cast<Ms>(std::chrono::duration<double, std::milli>(when - m_positionAt) * m_speed);
  const Ms at = m_position + std::max(ran, Ms{0});
  // An anchor already past the duration stays put instead of jumping back: at 10000 ms with a
  // duration of 9800 ms the answer is 10000.
  return m_duration ? std::min(at, std::max(*m_duration, m_position)) : at;
}

bool PositionClock::shouldRun() const {
  return m_playing && m_open && !m_waitingForData && m_speed > 0 && std::isfinite(m_speed);
}

// Has to run before a state field changes, since at() uses the old speed and running flag. Moving
// the time even while stopped keeps a pause from being counted later.
void PositionClock::hold(Time now) {
  m_position = at(now);
  m_positionAt = now;
}

void PositionClock::update(Time now) {
  hold(now);
  m_running = shouldRun();
}

void PositionClock::setPlaying(bool playing, Time now) {
  hold(now);
  m_playing = playing;
  if (playing) m_pausedSeek.reset();  // playing resumes from the right place
  m_running = shouldRun();
}

void PositionClock::setOpen(bool open, Time now) {
  hold(now);
  m_open = open;
  m_running = shouldRun();
}

void PositionClock::setWaitingForData(bool waiting, Time now) {
  hold(now);
  m_waitingForData = waiting;
  m_running = shouldRun();
}

void PositionClock::setSpeed(double speed, Time now) {
  hold(now);  // the time so far ran at the old speed
  m_speed = speed;
  m_running = shouldRun();
}

void PositionClock::sourceStarting(Time now) {
  hold(now);
  m_open = false;
  m_pausedSeek.reset();
  m_running = shouldRun();
}

void PositionClock::seekSent(Ms target) {
  if (!m_playing) m_pausedSeek = m_duration ? std::min(target, *m_duration) : target;
}

bool PositionClock::wantReading() {
  if (!m_readingUnderWay) return true;
  m_readAgain = true;
  return false;
}

PositionClock::Taken PositionClock::take(std::optional<Ms> reading, Time now) {
  m_readingUnderWay = false;
  Taken taken;
  if (std::exchange(m_readAgain, false)) {
    taken.askAgain = true;
    taken.position = at(now);
    return taken;
  }
  Ms value = reading.value_or(Ms{0});
  if (reading && m_pausedSeek && !m_playing) value = *m_pausedSeek;
  // A reading away from where the clock had come is a jump, told even when it lands where the
  // last report was.
  const bool jumped = abs(value - at(now)) > kTolerance;
  // The jump test above needs the old anchor, so it is replaced only now.
  m_position = value;
  m_positionAt = now;
  const Ms last = m_told;
  if (jumped || last.count() < 0 || value < last || duration_cast<seconds>(value) != duration_cast<seconds>(last)) {
    m_told = value;
    taken.tell = true;
  }
  taken.position = value;
  if (m_running) {
    // From 4015 ms at speed 2, 985 ms remain, which take 492 ms, plus 15 gives 507. Running
    // implies a speed above zero, so the division holds.
    const Ms toNextSecond = Ms{1000} - value % Ms{1000};
    const auto wait = duration_cast<Ms>(std::chrono::duration<double, std::milli>(toNextSecond) / m_speed) + kReadPastSecond;
    taken.nextReadingIn = std::clamp(wait, kReadPastSecond, Ms{5000});
  }
  return taken;
}
