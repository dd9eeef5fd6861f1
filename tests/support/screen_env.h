#pragma once

// Fixtures for the screen controllers: the library fixture (private store, data and songs
// folders) with a real DownloadService and ProfileService over it, a file picker that
// answers a fixed choice, and song files written into the songs folder.

#include "app/app_services.h"
#include "foundation/workers.h"
#include "platform/file_picker.h"
#include "screens/screen_controller.h"
#include "services/download_service.h"
#include "services/library.h"
#include "services/profile_service.h"
#include "support/library_env.h"
#include "support/test_support.h"

#include <QDir>
#include <QSemaphore>
#include <QTest>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <stdexcept>

namespace TestSupport {

// Answers `answer`, or throws when `fail` is set.
class FixedFilePicker : public FilePicker {
 public:
  QList<QUrl> answer;
  bool fail = false;

  QCoro::Task<QList<QUrl>> openFiles(Request) override {
    if (fail) throw std::runtime_error("the file dialog could not be shown");
    co_return answer;
  }

  // The folder dialog: answers `folderAnswer` (empty: cancelled); none when `noFolderDialog`.
  QString folderAnswer;
  bool noFolderDialog = false;
  bool canChooseFolder() const override { return !noFolderDialog; }
  QCoro::Task<QString> chooseFolder(QString, QString) override { co_return folderAnswer; }

  // The save dialog: answers `saveAnswer` (empty: cancelled).
  QString saveAnswer;
  QCoro::Task<QString> saveFile(Request, QString, QString) override { co_return saveAnswer; }
};

// Holds every thread of the program's worker pool until release(), so work a service hands to a worker
// (folder walks, decoding the library) cannot finish: the operation that waits for it is
// surely suspended while the test switches the profile or closes the screen.
class WorkerGate {
 public:
  WorkerGate() : m_threads(Workers::pool().maxThreadCount()) {
    for (int i = 0; i < m_threads; ++i)
      Workers::pool().start([this] {
        m_started.release();
        m_open.acquire();
      });
    m_started.acquire(m_threads);
  }
  ~WorkerGate() { release(); }
  void release() {
    if (m_released) return;
    m_released = true;
    m_open.release(m_threads);
  }

 private:
  int m_threads;
  bool m_released = false;
  QSemaphore m_started;
  QSemaphore m_open;
};

struct ScreenEnv : LibraryEnv {
  FixedFilePicker picker;
  DownloadService downloads{settings, &picker};
  ProfileService profiles{store.get()};
  // The library the screens share (it follows the store and the profiles from its first use).
  Library library{settings, downloads, &profiles};
  // The fixture's services as the root hands them to the views (`services`).
  AppServices services{{.settings = &settings, .downloads = &downloads, .library = &library, .profiles = &profiles}};

  ScreenEnv() { await(profiles.load()); }

  // Writes `name` into the songs folder (tiny content: the folder sync goes by the name).
  QString addFile(const QString &name, const QByteArray &bytes = QByteArray("ID3")) {
    const QString path = QDir(musicDir()).filePath(name);
    writeFile(path, bytes);
    return path;
  }

  // Makes a new profile the active one (profile ids are made of the clock's milliseconds).
  void switchProfile(const QString &name) {
    QTest::qSleep(3);
    await(profiles.create(name));
  }

  // Brings the songs folder into the library now; the songs it added.
  QList<LocalSong> scan() { return await(downloads.scanFolder()); }

  // A library song by title, or an empty song.
  LocalSong songTitled(const QString &title) {
    for (const LocalSong &song : await(settings.getLocalSongs()))
      if (song.title() == title) return song;
    return {};
  }
};

// A screen controller over the fixture's services, and the snack messages it asked for.
template <typename Controller>
struct ScreenUnderTest {
  std::unique_ptr<Controller> controller = std::make_unique<Controller>();
  QStringList messages;

  explicit ScreenUnderTest(ScreenEnv &env) {
    controller->setSettings(&env.settings);
    controller->setDownloads(&env.downloads);
    controller->setProfiles(&env.profiles);
    controller->setLibrary(&env.library);
    QObject::connect(controller.get(), &ScreenController::message, controller.get(),
                     [this](const QString &text) { messages.append(text); });
  }
  Controller *operator->() const { return controller.get(); }
};

}  // namespace TestSupport
