#pragma once

#include "models/song.h"
#include "platform/audio_player.h"

#include <QList>
#include <QObject>

#include <chrono>
#include <memory>
#include <optional>

// The buttons a media-control surface offers.
enum class MediaControl { Play, Pause, Stop, SkipToPrevious, SkipToNext };
// The actions it may perform besides the buttons.
enum class MediaAction { Seek, SeekForward, SeekBackward };

// What the handler publishes about playback for media controls.
struct PlaybackState {
  bool playing = false;
  QList<MediaControl> controls;
  QList<MediaAction> systemActions;
  QList<int> compactActionIndices;
  ProcessingState processingState = ProcessingState::Idle;
  std::chrono::milliseconds updatePosition{0};
  std::chrono::milliseconds bufferedPosition{0};
  double speed = 1.0;
  std::optional<int> queueIndex;

  friend bool operator==(const PlaybackState &, const PlaybackState &) = default;
};

// Owns the program's one audio player and its play queue: turns songs into player sources,
// loads a whole queue at once, plays by queue position with wrap-around both ways, starts the
// queue again after its last song, publishes the current song as a media item, and reports
// failures of loading and starting as short texts in playerError.
class SongAudioHandler : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kLoadTimeLimit{25000};
  static constexpr std::chrono::milliseconds kPlayTimeLimit{8000};
  // Previous restarts the current song once it has played longer than this.
  static constexpr std::chrono::milliseconds kRestartThreshold{3000};

  // Takes the player (the real engine in the program, a fake in tests) and follows its events.
  explicit SongAudioHandler(std::unique_ptr<AudioPlayer> player, QObject *parent = nullptr);
  ~SongAudioHandler() override;

  // Replaces the queue with the playable songs of `songs` and starts playing the chosen one.
  // Never throws: failures become "load: " / "play: " texts in playerError.
  QCoro::Task<> load(QList<Song> songs, int start);
  QCoro::Task<> skipToNext();
  // Restarts the current song after 3 seconds of it, else goes to the one before (wrapping).
  QCoro::Task<> skipToPrevious();
  // Within the current song; the player's failure reaches the caller.
  QCoro::Task<> seek(std::chrono::milliseconds position);
  // Clamped to 0.0-1.0; the player's failure reaches the caller.
  QCoro::Task<> setVolume(double volume);
  // Pause when playing, else play; the player's failure reaches the caller.
  QCoro::Task<> togglePlay();
  // Releases the player.
  QCoro::Task<> dispose();

  bool isPlaying() const;

  // The last failure text, or nothing. Listeners of playerErrorChanged are told only when
  // the value changes.
  const std::optional<QString> &playerError() const { return m_playerError; }
  void setPlayerError(const std::optional<QString> &error);

  const PlaybackState &playbackState() const { return m_playbackState; }
  const QList<MediaItem> &queue() const { return m_queueItems; }
  const std::optional<MediaItem> &mediaItem() const { return m_mediaItem; }
  AudioPlayer &player() const { return *m_player; }

  // For tests: shorter limits than the real 25 s and 8 s.
  void setTimeLimits(std::chrono::milliseconds load, std::chrono::milliseconds play) {
    m_loadLimit = load;
    m_playLimit = play;
  }

  // True unless the text begins with "http://" or "https://" (exact case).
  static bool isFile(const QString &text);
  static MediaItem toMediaItem(const Song &song);
  static AudioSource audioSource(const Song &song);

 signals:
  void playerErrorChanged();
  void playbackStateChanged();
  void queueChanged();
  // Sent each time the current media item is published (also with the same item again).
  void mediaItemChanged();
  // The sound device could not be opened: playback stopped at the song being opened (the
  // queue position stays there) and is not playing; the next play tries the device again.
  // Once per failed attempt; playerError is not set for it.
  void outputFailed();

 private:
  QCoro::Task<> playIndex(int position);
  void reportError(const QString &text);
  void onPlaybackEvent(const PlaybackEvent &event);
  void onPlayingChanged(bool playing);
  void onOutputFailed(const QString &message);
  void publishMediaItem(const MediaItem &item);
  void publishState(PlaybackState state);

  std::unique_ptr<AudioPlayer> m_player;
  QList<Song> m_queue;
  int m_index = 0;
  std::optional<QString> m_playerError;
  PlaybackState m_playbackState;
  QList<MediaItem> m_queueItems;
  std::optional<MediaItem> m_mediaItem;
  std::chrono::milliseconds m_loadLimit = kLoadTimeLimit;
  std::chrono::milliseconds m_playLimit = kPlayTimeLimit;
  int m_outputFailures = 0;  // sound-device failures so far
};
