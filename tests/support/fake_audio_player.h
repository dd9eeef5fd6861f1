#pragma once

#include "platform/audio_player.h"

#include <QStringList>

// An audio player for unit tests: remembers what it was asked, answers at once (or fails, or
// never answers, as told), and lets the test play the engine's part by sending events.
class FakeAudioPlayer : public AudioPlayer {
  Q_OBJECT

 public:
  // How one kind of request is answered.
  enum class Answer { Succeed, Fail, Hang };

  using AudioPlayer::AudioPlayer;

  QCoro::Task<> setSources(QList<AudioSource> sources, int startIndex) override;
  QCoro::Task<> play() override;
  QCoro::Task<> pause() override;
  QCoro::Task<> seek(std::chrono::milliseconds position, std::optional<int> index = std::nullopt) override;
  QCoro::Task<> setVolume(double volume) override;
  QCoro::Task<> rearrange(QList<AudioSource> sources, int current) override;
  QCoro::Task<> setLoopCurrent(bool loop) override;
  QCoro::Task<> setVolumeLevelling(VolumeLevelling mode) override;
  QCoro::Task<> dispose() override;

  bool playing() const override { return m_playing; }
  ProcessingState processingState() const override { return m_state; }
  std::optional<int> currentIndex() const override { return m_index; }
  std::chrono::milliseconds position() const override { return m_position; }
  std::chrono::milliseconds bufferedPosition() const override { return m_position; }
  std::optional<std::chrono::milliseconds> duration() const override { return m_duration; }
  double speed() const override { return 1.0; }
  double volume() const override { return m_volume; }

  // Test controls.
  Answer loadAnswer = Answer::Succeed;
  Answer playAnswer = Answer::Succeed;
  Answer seekAnswer = Answer::Succeed;
  QString failure = QStringLiteral("engine failure");

  // The engine moved on by itself to `index` (a new source starts).
  void advanceTo(int index);
  // The last source ended.
  void completeQueue();
  void setPositionNow(std::chrono::milliseconds position);
  void setDurationNow(std::optional<std::chrono::milliseconds> duration);
  void setPlayingNow(bool playing);

  // What was asked, in order: "setSources(3@1)", "play", "pause", "seek(0@2)", "seek(1500)",
  // "volume(0.5)", "rearrange(3@1)", "loop(on)", "dispose".
  QStringList calls;
  QList<AudioSource> sources;
  bool disposed = false;

 signals:
  void released();  // ends every hanging request (they then fail)

 private:
  QCoro::Task<> answer(Answer how);
  void publish();

  bool m_playing = false;
  ProcessingState m_state = ProcessingState::Idle;
  std::optional<int> m_index;
  std::chrono::milliseconds m_position{0};
  std::optional<std::chrono::milliseconds> m_duration;
  double m_volume = 1.0;
};
