#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

// What the desktop's media controls (the now-playing panel, the media keys) show about playback.
struct NowPlayingState {
  enum class Status { Stopped, Playing, Paused };

  Status status = Status::Stopped;
  QString trackId;  // the current song's id; empty when no song is current
  QString title;
  QString artist;
  QString album;
  std::optional<std::chrono::milliseconds> length;  // once the player knows it
  QString artFile;                                   // a local picture of the cover; empty when none
  double volume = 1.0;
  bool canGoNext = false;
  bool canGoPrevious = false;
  bool canPlay = false;
  bool canPause = false;
  bool canSeek = false;
  // "None" (stop after the last song), "Track" (the song again) or "Playlist" (the queue again).
  QString loopStatus = QStringLiteral("Playlist");
  bool shuffle = false;

  friend bool operator==(const NowPlayingState &, const NowPlayingState &) = default;
};

// The operating system's media-control surface, one adapter per platform (MPRIS 2 on the
// session bus on Linux; see the README for the Windows design). The program feeds it the
// playback state and follows its requests; it never reaches the player itself.
class MediaControls : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  ~MediaControls() override = default;

  // Starts publishing. False, quietly, when the platform's surface is not there (no session
  // bus): the program runs on without it.
  virtual bool start() = 0;
  // Publishes `state`; the surface is told about every value that changed.
  virtual void setState(const NowPlayingState &state) = 0;
  // The position within the current song, read by the surface when it asks; no notice.
  virtual void setPosition(std::chrono::milliseconds position) = 0;
  // The position jumped (a seek, from anywhere): the surface is told.
  virtual void seeked(std::chrono::milliseconds position) = 0;

  // This platform's adapter, not started; nullptr where there is none.
  static std::unique_ptr<MediaControls> createForPlatform();

 signals:
  void playRequested();
  void pauseRequested();
  void playPauseRequested();
  void stopRequested();
  void nextRequested();
  void previousRequested();
  // Relative move within the current song, in milliseconds (negative: backwards).
  void seekRequested(qint64 offsetMs);
  // Absolute position in the song `trackId`; ignored by the program when that is not current.
  void setPositionRequested(const QString &trackId, qint64 positionMs);
  void volumeRequested(double volume);
  // "None", "Track" or "Playlist".
  void loopStatusRequested(const QString &loopStatus);
  void shuffleRequested(bool shuffle);
  void raiseRequested();
  void quitRequested();
};
