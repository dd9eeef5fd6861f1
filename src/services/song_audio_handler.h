#pragma once

#include "models/song.h"
#include "platform/audio_player.h"

#include <QList>
#include <QObject>

#include <chrono>
#include <memory>
#include <optional>
#include <random>

// The buttons a media-control surface offers.
enum class MediaControl { Play, Pause, Stop, SkipToPrevious, SkipToNext };
// The actions it may perform besides the buttons.
enum class MediaAction { Seek, SeekForward, SeekBackward };

// What happens at the end of the queue and of each song: all — the queue starts again after
// its last song (the default); one — the current song starts again whenever it ends; off —
// playing stops after the last song, which waits at its start.
enum class RepeatMode { All, One, Off };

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

  // Repeat and shuffle. Shuffle plays the queue in a random order that visits every song once
  // before any repeats (a new order each round); switching it on or off keeps the current song
  // playing, and off brings back the order the queue had before.
  RepeatMode repeatMode() const { return m_repeat; }
  bool shuffle() const { return m_shuffle; }
  QCoro::Task<> setRepeatMode(RepeatMode mode);
  QCoro::Task<> setShuffle(bool on);
  // Loudness evened out from ReplayGain tags (off by default).
  VolumeLevelling volumeLevelling() const { return m_levelling; }
  QCoro::Task<> setVolumeLevelling(VolumeLevelling mode);

  // Editing the queue, by position in play order; the song in play plays on undisturbed.
  // The playable songs of `songs` right after the current one / at the end of the queue (an
  // empty queue is loaded with them and starts playing).
  QCoro::Task<> playNext(QList<Song> songs);
  QCoro::Task<> addToQueue(QList<Song> songs);
  // Any position but the current one's.
  QCoro::Task<> removeAt(int position);
  // The song at `from` moves to `to` (positions in the queue before the move).
  QCoro::Task<> moveTo(int from, int to);
  // Plays the song at `position` from its start.
  QCoro::Task<> skipTo(int position);

  // Puts back a remembered queue without playing: the songs in play order (kept all, so that a
  // song whose file is gone fails with its message when its turn comes), the current one at
  // `index` waiting at `position`. `unshuffled` lists the play-order positions in the order the
  // queue had before shuffling (ignored unless shuffle is on and it names every song once).
  QCoro::Task<> restore(QList<Song> songs, int index, std::chrono::milliseconds position,
                        QList<int> unshuffled = {});

  // The songs in play order and the position of the one in play.
  const QList<Song> &songs() const { return m_queue; }
  int index() const { return m_index; }
  // While shuffled: the play-order positions in the order the queue had before shuffling
  // (empty when not shuffled).
  QList<int> unshuffledOrder() const;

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

  // "all", "one", "off" and back (anything else reads as all).
  static QString repeatName(RepeatMode mode);
  static RepeatMode repeatFromName(const QString &name);
  // "off", "track", "album" and back (anything else reads as off).
  static QString levellingName(VolumeLevelling mode);
  static VolumeLevelling levellingFromName(const QString &name);

  // True unless the text begins with "http://" or "https://" (exact case).
  static bool isFile(const QString &text);
  static MediaItem toMediaItem(const Song &song);
  static AudioSource audioSource(const Song &song);
  // The songs of `songs` that can be played (a file's must be there), a long list's looked for
  // on a worker.
  static QCoro::Task<QList<Song>> playableOf(QList<Song> songs);

 signals:
  void playerErrorChanged();
  void playbackStateChanged();
  void queueChanged();
  // Sent each time the current media item is published (also with the same item again).
  void mediaItemChanged();
  // The repeat mode, shuffle or the volume levelling changed.
  void modesChanged();
  // The sound device could not be opened: playback stopped at the song being opened (the
  // queue position stays there) and is not playing; the next play tries the device again.
  // Once per failed attempt; playerError is not set for it.
  void outputFailed();

 private:
  QCoro::Task<> playIndex(int position);
  // Hands `sources` to the player starting at m_index (waiting at most the load limit), then
  // plays when `play`; failures become "load: " / "play: " texts.
  QCoro::Task<> handOver(QList<AudioSource> sources, bool play);
  // The media items and the player's sources of a queue's songs.
  struct Prepared {
    QList<MediaItem> items;
    QList<AudioSource> sources;
  };
  static Prepared prepared(const QList<Song> &songs);
  // Sets queue, keys and index and publishes the queue and the current item; answers the
  // sources (`prepared` from the same songs).
  QList<AudioSource> adopt(QList<Song> songs, QList<quint64> keys, int index, Prepared prepared);
  // The queue becomes `songs` / `keys` with the entry `currentKey` current; the player keeps
  // playing it.
  QCoro::Task<> rearrange(QList<Song> songs, QList<quint64> keys, quint64 currentKey);
  // The queue in the play order `keys` (a permutation of m_keys).
  QCoro::Task<> reorder(QList<quint64> keys);
  // A new shuffled round from the first song (repeat all at the end of a shuffled queue).
  QCoro::Task<> startNewRound();
  // Repeat off at the end: not playing, at the start of the last song.
  QCoro::Task<> stopAtEnd();
  QList<quint64> newKeys(qsizetype count);
  // Adds playable `songs` right behind the song in play (`next`) or at the end of the queue.
  QCoro::Task<> insertSongs(QList<Song> songs, bool next);
  static QList<Song> playable(const QList<Song> &songs);
  // As prepared, a long list's on a worker.
  static QCoro::Task<Prepared> preparedOf(QList<Song> songs);
  // Counts the queues handed over: one overtaken while its songs were looked at ends quietly.
  quint64 m_queueTurns = 0;
  void reportError(const QString &text);
  void onPlaybackEvent(const PlaybackEvent &event);
  void onPlayingChanged(bool playing);
  void onOutputFailed(const QString &message);
  void publishMediaItem(const MediaItem &item);
  void publishState(PlaybackState state);

  std::unique_ptr<AudioPlayer> m_player;
  QList<Song> m_queue;
  int m_index = 0;
  // One key per queue entry, parallel to m_queue (the same song may be queued twice).
  QList<quint64> m_keys;
  quint64 m_nextKey = 1;
  // While shuffled: the keys in the order the queue had before.
  QList<quint64> m_unshuffledKeys;
  RepeatMode m_repeat = RepeatMode::All;
  bool m_shuffle = false;
  VolumeLevelling m_levelling = VolumeLevelling::Off;
  std::mt19937 m_random{std::random_device{}()};
  std::optional<QString> m_playerError;
  PlaybackState m_playbackState;
  QList<MediaItem> m_queueItems;
  std::optional<MediaItem> m_mediaItem;
  std::chrono::milliseconds m_loadLimit = kLoadTimeLimit;
  std::chrono::milliseconds m_playLimit = kPlayTimeLimit;
  int m_outputFailures = 0;  // sound-device failures so far
};
