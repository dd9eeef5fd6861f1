#pragma once

// Fixtures for the local-library tests: a private preference store and private folders for
// data and music in one temporary directory, and a way to wait for a coroutine in a test.

#include "services/download_service.h"
#include "services/preference_store.h"
#include "services/settings_service.h"

#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QtGlobal>
#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>

namespace TestSupport {

namespace detail {

template <typename T>
QCoro::Task<> runTo(QCoro::Task<T> task, std::optional<T> *result, std::exception_ptr *error, bool *done,
                    QEventLoop *loop) {
  try {
    *result = co_await std::move(task);
  } catch (...) {
    *error = std::current_exception();
  }
  *done = true;
  loop->quit();
}

inline QCoro::Task<> runTo(QCoro::Task<> task, std::exception_ptr *error, bool *done, QEventLoop *loop) {
  try {
    co_await std::move(task);
  } catch (...) {
    *error = std::current_exception();
  }
  *done = true;
  loop->quit();
}

inline void spin(QEventLoop &loop, const bool &done, int timeoutMs) {
  if (done) return;
  QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
  loop.exec();
  // A task that never completes would leave its frame pointing at this stack: stop here.
  if (!done) qFatal("task did not complete within %d ms", timeoutMs);
}

}  // namespace detail

// Runs the event loop until the task completes; rethrows what it threw.
template <typename T>
T await(QCoro::Task<T> task, int timeoutMs = 120000) {
  QEventLoop loop;
  std::optional<T> result;
  std::exception_ptr error;
  bool done = false;
  detail::runTo(std::move(task), &result, &error, &done, &loop);
  detail::spin(loop, done, timeoutMs);
  if (error) std::rethrow_exception(error);
  return std::move(*result);
}

inline void await(QCoro::Task<> task, int timeoutMs = 120000) {
  QEventLoop loop;
  std::exception_ptr error;
  bool done = false;
  detail::runTo(std::move(task), &error, &done, &loop);
  detail::spin(loop, done, timeoutMs);
  if (error) std::rethrow_exception(error);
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
