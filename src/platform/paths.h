#pragma once

#include <QString>

// Where things live on this platform, decided in one place.
// Environment overrides (tests, benchmarks): VIREL_DATA_DIR for the per-user data folder,
// VIREL_MUSIC_DIR for the user's music folder, VIREL_APP_DIR for the folder of the executable.
namespace Paths {

// The per-user application-support folder (created when missing).
QString dataDir();

// The per-user cache folder (created when missing): VIREL_CACHE_DIR when set, else "cache" in
// VIREL_DATA_DIR when that is set, else the platform's cache location.
QString cacheDir();

// The preference store's file inside dataDir().
QString preferenceStoreFile();

// The user's own music folder: USERPROFILE\Music on Windows, HOME/Music elsewhere;
// VIREL_MUSIC_DIR replaces it when set. When the base variable is missing the base is empty,
// which gives the Music folder at the root (\Music, /Music).
QString userMusicDir();

// The folder that holds the running executable (where older versions kept song folders).
QString executableDir();

// The system's file-browser program, started with a folder as its one argument:
// explorer on Windows, open on macOS, xdg-open elsewhere.
QString fileBrowserProgram();

// Joins two path pieces with the platform's separator.
QString join(const QString &base, const QString &name);

}  // namespace Paths
