#pragma once

// What the window benchmarks start from: the program's folders inside a temporary folder, a
// songs folder of N empty song files (the folder sync goes by the names) and the library as the
// program stored it before the measured start.

#include "services/download_service.h"
#include "services/library.h"
#include "services/preference_store.h"
#include "services/profile_service.h"
#include "services/settings_service.h"
#include "services/task_wait.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>

// Points the program's data, songs and support folders into `dir`.
inline void useFoldersIn(const QTemporaryDir &dir) {
  qputenv("VIREL_DATA_DIR", dir.filePath(QStringLiteral("data")).toUtf8());
  qputenv("VIREL_MUSIC_DIR", dir.filePath(QStringLiteral("music")).toUtf8());
  qputenv("VIREL_APP_DIR", dir.filePath(QStringLiteral("app")).toUtf8());
}

// "Song 00000.mp3" ... in the songs folder of `dir`.
inline void makeNumberedSongs(const QTemporaryDir &dir, int count) {
  QDir().mkpath(dir.filePath(QStringLiteral("music")));
  for (int i = 0; i < count; ++i) {
    QFile file(dir.filePath(QStringLiteral("music/Song %1.mp3").arg(i, 5, 10, QLatin1Char('0'))));
    file.open(QIODevice::WriteOnly);
  }
}

// The services over `store` with the songs folder synced into the active profile's library,
// and the one library the screens show it through, as the root holds it.
struct StoredLibrary {
  SettingsService settings;
  DownloadService downloads{settings};
  ProfileService profiles;
  Library library{settings, downloads, &profiles};

  explicit StoredLibrary(PreferenceStore *store) : profiles(store) {
    waitForTask(profiles.load());
    waitForTask(downloads.scanFolder(), std::chrono::minutes(10));
  }
};
