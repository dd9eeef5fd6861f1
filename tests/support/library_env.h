#pragma once

// Fixtures for the local-library tests: a private preference store and private folders for
// data and music in one temporary directory, and a way to wait for a coroutine in a test.

#include "services/download_service.h"
#include "services/preference_store.h"
#include "services/settings_service.h"
#include "services/task_wait.h"

#include <QTemporaryDir>
#include <QtGlobal>
#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>

namespace TestSupport {

// Runs the event loop until the task completes; rethrows what it threw.
template <typename T>
T await(QCoro::Task<T> task, int timeoutMs = 120000) {
  return waitForTask(std::move(task), std::chrono::milliseconds(timeoutMs));
}

// A fresh program run for the library: VIREL_DATA_DIR, VIREL_MUSIC_DIR and VIREL_APP_DIR
// point into one temporary folder, a private store is the process-wide one, and the
// download service's process-wide state is forgotten.
class LibraryEnv {
 public:
  LibraryEnv() {
    qputenv("VIREL_DATA_DIR", dataDir().toUtf8());
    qputenv("VIREL_MUSIC_DIR", musicDir().toUtf8());
    qputenv("VIREL_APP_DIR", appDir().toUtf8());
    store = std::make_unique<PreferenceStore>(dir.filePath(QStringLiteral("preferences.sqlite")));
    PreferenceStore::setInstance(store.get());
    DownloadService::resetProcessStateForTests();
  }
  ~LibraryEnv() { PreferenceStore::setInstance(nullptr); }

  QString path(const QString &relative) const { return dir.filePath(relative); }
  QString dataDir() const { return dir.filePath(QStringLiteral("data")); }
  QString musicDir() const { return dir.filePath(QStringLiteral("music")); }
  QString appDir() const { return dir.filePath(QStringLiteral("app")); }

  QTemporaryDir dir;
  std::unique_ptr<PreferenceStore> store;
  SettingsService settings;
};

}  // namespace TestSupport
