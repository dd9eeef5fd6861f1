#pragma once

#include "models/local_song.h"
#include "services/songs_folder_status.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

class LibraryMigrations;
class SettingsService;

// The songs folder as it was found, and why the folder the user's songs are in (the chosen
// one, or the default one when the fallback is in use) cannot be used, if it cannot.
struct LocatedSongsFolder {
  QString path;
  std::optional<SongsFolderStatus::Problem> problem;
};

// Which folder the songs folder is, and whether it can be used: the stored music folder, else
// the user's Music folder, else the fallback in the application-support folder (into which the
// files of the older support-folder layouts are brought once per run).
class SongsFolder {
 public:
  SongsFolder(SettingsService &settings, LibraryMigrations &migrations)
      : m_settings(settings), m_migrations(migrations) {}

  // The songs folder, created when missing and its parent is there; fails only when even the
  // fallback cannot be created.
  QCoro::Task<QString> path();
  QCoro::Task<LocatedSongsFolder> locate();
  // The songs whose files lie in the songs folder (or below it, or in the folder a link to it
  // leads to), in their order.
  QCoro::Task<QList<LocalSong>> inSongsFolder(QList<LocalSong> songs);

  // Forgets the once-per-run flags of the fallback folder (for tests).
  static void resetProcessState();

 private:
  QCoro::Task<QString> fallbackDir();

  SettingsService &m_settings;
  LibraryMigrations &m_migrations;
};
