#pragma once

#include "services/library_records.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

class SettingsService;
class SongsFolder;

// The one-time migrations of older folder layouts: the songs of older folders beside the
// executable and in the application-support folder are moved into the songs folder, and the
// stored paths follow them. Moves are journaled in the store first, so a run that stops
// half-way is finished at the next start.
class LibraryMigrations {
 public:
  LibraryMigrations(SettingsService &settings, SongsFolder &folder) : m_settings(settings), m_folder(folder) {}

  // Moves the songs of older folders beside the executable into the songs folder, once; holds
  // the sync queue's place meanwhile. Never throws; a failed run leaves the flag unset so the
  // next start tries again.
  QCoro::Task<> migrateLibrary();
  // Moves the audio files lying directly in `support` into `songs` (names free there), then
  // purges the cache left-overs of `support`. Never throws.
  QCoro::Task<> migrateFromSupport(QString support, QString songs);
  // Renames the older songs folder of `support` to `songs` and points the stored paths there.
  // Never throws.
  QCoro::Task<> migrateLegacySongsDir(QString support, QString songs);

 private:
  using Move = SongFileMove;

  // Journals the moves in the store, carries them out and points the stored paths of the
  // files that moved at their new places, in one pass over every profile.
  QCoro::Task<> moveJournaled(QList<Move> moves);
  // Follows the moves a run that stopped half-way had journaled.
  QCoro::Task<> finishPendingMoves();

  SettingsService &m_settings;
  SongsFolder &m_folder;
};
