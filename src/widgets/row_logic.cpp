/*
 * Stateless choices for the song rows and the mini player: each result depends on the arguments
 * alone, so QML can call them from a binding.
 */
#include "widgets/row_logic.h"

#include "models/song.h"

#include <algorithm>

QString RowLogic::downloadState(bool downloaded, bool downloading, bool hasDownloadAction) {
  // The order decides when several flags are set: a song both downloaded and downloading gives
  // "downloaded".
  if (downloaded) return QStringLiteral("downloaded");
  if (downloading) return QStringLiteral("downloading");
  if (hasDownloadAction) return QStringLiteral("button");
  return QStringLiteral("none");
}

double RowLogic::progress(qint64 positionMs, qint64 durationMs) {
  // Stops a division by zero; 30000 of 120000 ms gives 0.25.
  if (durationMs < 1) return 0.0;
  return std::clamp(double(positionMs) / double(durationMs), 0.0, 1.0);
}

QString RowLogic::volumeIcon(double volume) {
  if (volume <= 0) return QStringLiteral("volume_off");
  if (volume < 0.5) return QStringLiteral("volume_down");
  return QStringLiteral("volume_up");
}

double RowLogic::clampVolume(double volume) { return std::clamp(volume, 0.0, 1.0); }

QString RowLogic::miniPlayerCoverSource(const QString &streamUrl, const QString &coverUrl) {
  if (!streamUrl.isEmpty() && !Song::isNetworkAddress(streamUrl)) return streamUrl;
  return coverUrl;
}

bool RowLogic::highlighted(const QString &songId, const QString &currentId, bool playing) {
  // QString treats null and empty as equal, so without the null check a row with an empty id would
  // match when no song is current.
  return playing && !currentId.isNull() && songId == currentId;
}
