#pragma once

#include <QString>

// Where things live on this platform, decided in one place.
// Environment overrides (tests, benchmarks): VIREL_DATA_DIR for the per-user data folder,
// VIREL_MUSIC_DIR for the user's music folder.
namespace Paths {

// The per-user application-support folder (created when missing).
QString dataDir();

// The preference store's file inside dataDir().
QString preferenceStoreFile();

// The user's own music folder: USERPROFILE\Music on Windows, HOME/Music elsewhere;
// VIREL_MUSIC_DIR replaces it when set. Empty when the base variable is missing.
QString userMusicDir();

// Joins two path pieces with the platform's separator.
QString join(const QString &base, const QString &name);

}  // namespace Paths
