#pragma once

#include "platform/media_controls.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>

class PlayerService;
class Song;

// Keeps the system media controls in step with the player service and carries their requests
// (play, pause, next, seek, volume …) back to it. The current song's embedded cover is written
// once to `coverDir` so the desktop can show it as a picture file.
class MediaSession : public QObject {
  Q_OBJECT

 public:
  // Covers kept in `coverDir` at most; older ones are removed when a new one is written.
  static constexpr int kCoversKept = 8;

  // Neither `player` nor `controls` is owned; both outlive the session.
  MediaSession(PlayerService &player, MediaControls &controls, QString coverDir, QObject *parent = nullptr);

  // The state the controls were last given.
  const NowPlayingState &published() const { return m_published; }

 signals:
  // The controls asked to bring the window to the front / to end the program.
  void raiseRequested();
  void quitRequested();
  // published() changed (or was given again).
  void stateChanged();

 private:
  void publish();
  void followPosition(const QString &trackId);
  void onStop();
  void onSeek(qint64 offsetMs);
  void onSetPosition(const QString &trackId, qint64 positionMs);
  QCoro::Task<> loadCover(QString trackId, QString path);

  PlayerService &m_player;
  MediaControls &m_controls;
  QString m_coverDir;
  NowPlayingState m_published;
  bool m_stopped = false;
  bool m_wasPlaying = false;
  // The cover of the current song: for which song it was looked up, and its file.
  QString m_coverTrack;
  QString m_coverFile;
  // The last position seen, to tell a jump from playing on.
  QString m_positionTrack;
  std::chrono::milliseconds m_lastPosition{0};
  QElapsedTimer m_sinceLastPosition;
};
