/*
 * Stands in for a playback engine with plain fields and signals. Each request is first written to
 * `calls`, so a load, play or seek told to fail or hang is still recorded; those three then await
 * answer(), and change state and signal only if it returns. The other requests do not consult it.
 * The test plays the engine's side through advanceTo(), completeQueue() and the set...Now()
 * methods.
 */
#include "support/fake_audio_player.h"

#include <qcoro/qcorosignal.h>

using namespace std::chrono;

QCoro::Task<> FakeAudioPlayer::answer(Answer how) {
  // A hanging request stays suspended until released() is emitted and then throws, so the code
  // after its co_await is not reached.
  if (how == Answer::Hang) {
    co_await qCoro(this, &FakeAudioPlayer::released);
    throw PlayerError(QStringLiteral("released"));
  }
  if (how == Answer::Fail) throw PlayerError(failure);
}

void FakeAudioPlayer::publish() { emit playbackEventOccurred(playbackEvent()); }

QCoro::Task<> FakeAudioPlayer::setSources(QList<AudioSource> list, int startIndex) {
  calls.append(QStringLiteral("setSources(%1@%2)").arg(list.size()).arg(startIndex));
  co_await answer(loadAnswer);
  sources = list;
  m_index = startIndex;
  m_state = ProcessingState::Ready;
  m_position = milliseconds{0};
  publish();
}

QCoro::Task<> FakeAudioPlayer::play() {
  calls.append(QStringLiteral("play"));
  co_await answer(playAnswer);
  setPlayingNow(true);
}

QCoro::Task<> FakeAudioPlayer::pause() {
  calls.append(QStringLiteral("pause"));
  setPlayingNow(false);
  co_return;
}

QCoro::Task<> FakeAudioPlayer::seek(milliseconds position, std::optional<int> index) {
  calls.append(index ? QStringLiteral("seek(%1@%2)").arg(position.count()).arg(*index)
                     : QStringLiteral("seek(%1)").arg(position.count()));
  co_await answer(seekAnswer);
  m_position = position;
  emit positionChanged(position);
  // A plain seek leaves index and state alone. With an index, a player at Completed becomes Ready
  // again; positionChanged has gone out by then, while currentIndex() still gave the old value.
  if (index) {
    m_index = *index;
    m_state = ProcessingState::Ready;
    publish();
  }
}

QCoro::Task<> FakeAudioPlayer::setVolume(double volume) {
  calls.append(QStringLiteral("volume(%1)").arg(volume));
  m_volume = volume;
  emit volumeChanged(volume);
  co_return;
}

QCoro::Task<> FakeAudioPlayer::rearrange(QList<AudioSource> list, int current) {
  calls.append(QStringLiteral("rearrange(%1@%2)").arg(list.size()).arg(current));
  sources = list;
  m_index = current;
  publish();
  co_return;
}

QCoro::Task<> FakeAudioPlayer::setLoopCurrent(bool loop) {
  calls.append(loop ? QStringLiteral("loop(on)") : QStringLiteral("loop(off)"));
  co_return;
}

QCoro::Task<> FakeAudioPlayer::setVolumeLevelling(VolumeLevelling mode) {
  calls.append(QStringLiteral("levelling(%1)").arg(int(mode)));
  co_return;
}

QCoro::Task<> FakeAudioPlayer::dispose() {
  calls.append(QStringLiteral("dispose"));
  disposed = true;
  co_return;
}

// The position returns to 0 without a positionChanged; the playback event is the only signal sent.
void FakeAudioPlayer::advanceTo(int index) {
  m_index = index;
  m_position = milliseconds{0};
  m_state = ProcessingState::Ready;
  publish();
}

void FakeAudioPlayer::completeQueue() {
  m_state = ProcessingState::Completed;
  publish();
}

void FakeAudioPlayer::setPositionNow(milliseconds position) {
  m_position = position;
  emit positionChanged(position);
}

void FakeAudioPlayer::setDurationNow(std::optional<milliseconds> duration) {
  m_duration = duration;
  emit durationChanged(duration);
}

void FakeAudioPlayer::setPlayingNow(bool playing) {
  // A second play() in a row is recorded in `calls` but emits no playingChanged.
  if (playing == m_playing) return;
  m_playing = playing;
  emit playingChanged(playing);
}
