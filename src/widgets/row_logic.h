#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The small decisions of the shared song rows and the mini player, kept out of QML so they
// are tested: what the download slot shows, the progress line, the speaker icon, which
// source the mini player's cover shows.
class RowLogic : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;

  // "downloaded", "downloading", "button" or "none": exactly one of them, in that order.
  Q_INVOKABLE static QString downloadState(bool downloaded, bool downloading, bool hasDownloadAction);
  // position / duration clamped to 0..1; 0 while the duration is under 1 ms.
  Q_INVOKABLE static double progress(qint64 positionMs, qint64 durationMs);
  // "volume_off" at 0 or less, "volume_down" below 0.5, "volume_up" from 0.5.
  Q_INVOKABLE static QString volumeIcon(double volume);
  // The volume slider's value: the volume clamped to 0..1.
  Q_INVOKABLE static double clampVolume(double volume);
  // The mini player's cover source: the local file when the stream address is a local
  // path, otherwise the cover address (empty when none).
  Q_INVOKABLE static QString miniPlayerCoverSource(const QString &streamUrl, const QString &coverUrl);
  // Whether the row of `songId` is highlighted: it is the current song and it is playing.
  Q_INVOKABLE static bool highlighted(const QString &songId, const QString &currentId, bool playing);
};
