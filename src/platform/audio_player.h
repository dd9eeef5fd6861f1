#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

#include "foundation/errors.h"

// A failure the audio player reports: a source it cannot open or decode, a command the
// engine refused, a source it will not accept. message() is the engine's short description.
class PlayerError : public VirelError {
 public:
  using VirelError::VirelError;
};

// The sound device could not be opened (none there, busy, unplugged): no source can play
// until it can, so the player stops at the source it was opening instead of moving on.
class OutputError : public PlayerError {
 public:
  using PlayerError::PlayerError;
};

// What the media-control side knows about one queue entry.
struct MediaItem {
  QString id;
  QString title;
  QString album;
  QString artist;
  std::optional<std::chrono::milliseconds> duration;  // none when unknown
  std::optional<QUrl> artUri;                          // a file location, or none
  bool playable = true;

  friend bool operator==(const MediaItem &, const MediaItem &) = default;
};

// One entry of the player's queue: a local file (an absolute path of an existing file) or a
// network address (http:// or https:// only). The tag travels with the source.
struct AudioSource {
  enum class Kind { File, Network };
  Kind kind = Kind::File;
  QString location;  // the file path, or the address text
  MediaItem tag;

  static AudioSource file(const QString &path, MediaItem tag = {}) { return {Kind::File, path, std::move(tag)}; }
  static AudioSource network(const QString &address, MediaItem tag = {}) {
    return {Kind::Network, address, std::move(tag)};
  }
};

// Loudness evened out from the songs' ReplayGain tags: not at all, per song, or per album (the
// songs of an album keep their differences). Never louder than the song allows without clipping.
enum class VolumeLevelling { Off, Track, Album };

// Where the player is with its current source.
enum class ProcessingState {
  Idle,       // nothing loaded (or the last load failed)
  Loading,    // opening a source
  Buffering,  // waiting for data of a network source
  Ready,      // the source is open and plays or can play
  Completed,  // the last source of the queue ended
};

// A snapshot sent whenever the processing state, the queue position or the duration change.
struct PlaybackEvent {
  ProcessingState processingState = ProcessingState::Idle;
  std::optional<int> currentIndex;  // none before the first load
  std::chrono::milliseconds updatePosition{0};
  std::chrono::milliseconds bufferedPosition{0};
  std::optional<std::chrono::milliseconds> duration;
};

// The audio player: plays a queue of sources in order, one after the other, moving on by
// itself; "completed" comes only after the last source ends. Every signal is delivered on the
// thread that owns the player (the user-interface thread). Operations complete on that thread
// and throw PlayerError on failure.
class AudioPlayer : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  ~AudioPlayer() override = default;

  // Replaces the whole queue with `sources` in one step and opens the one at `startIndex`.
  // Completes once that source is open (or the request was overtaken by a later one);
  // throws when a source is not acceptable or the start source cannot be opened.
  // Does not change the playing flag.
  virtual QCoro::Task<> setSources(QList<AudioSource> sources, int startIndex) = 0;
  virtual QCoro::Task<> play() = 0;
  virtual QCoro::Task<> pause() = 0;
  // Seeks within the current source, or — with `index` — goes to `position` of that source.
  virtual QCoro::Task<> seek(std::chrono::milliseconds position, std::optional<int> index = std::nullopt) = 0;
  // 0.0 (silent) to 1.0 (full).
  virtual QCoro::Task<> setVolume(double volume) = 0;
  // Replaces the whole queue with `sources` while the source now current plays on undisturbed
  // as `sources[current]` (same position, no reopening, playing flag unchanged): a reordered or
  // edited queue. With nothing current it is handed over as by setSources, without playing.
  virtual QCoro::Task<> rearrange(QList<AudioSource> sources, int current) = 0;
  // On: the current source starts again whenever it ends, seamlessly (also a source the queue
  // moves to later); the queue no longer moves on by itself. Off: the queue moves on.
  virtual QCoro::Task<> setLoopCurrent(bool loop) = 0;
  virtual QCoro::Task<> setVolumeLevelling(VolumeLevelling mode) = 0;
  // Releases the engine; nothing may be asked afterwards.
  virtual QCoro::Task<> dispose() = 0;

  virtual bool playing() const = 0;
  virtual ProcessingState processingState() const = 0;
  virtual std::optional<int> currentIndex() const = 0;
  virtual std::chrono::milliseconds position() const = 0;
  virtual std::chrono::milliseconds bufferedPosition() const = 0;
  virtual std::optional<std::chrono::milliseconds> duration() const = 0;
  virtual double speed() const = 0;
  virtual double volume() const = 0;

  PlaybackEvent playbackEvent() const {
    return {processingState(), currentIndex(), position(), bufferedPosition(), duration()};
  }

 signals:
  void playbackEventOccurred(const PlaybackEvent &event);
  void playingChanged(bool playing);
  // The position of the current source, told while it plays at least once per whole second
  // it passes, and at once when it jumps (a seek, another source, starting over); position()
  // is current between two reports.
  void positionChanged(std::chrono::milliseconds position);
  void durationChanged(std::optional<std::chrono::milliseconds> duration);
  void volumeChanged(double volume);
  // A failure while playing on by itself (a later source of the queue that cannot be opened).
  void errorOccurred(const QString &message);
  // The sound device could not be opened. The player has stopped at the source it was
  // opening (currentIndex() stays on it), is not playing, and tries the device again at the
  // next play(), seek to another source or setSources(). Said once per failed attempt.
  void outputFailed(const QString &message);
};
