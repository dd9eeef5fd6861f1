#include "services/folder_opener.h"

#include "platform/paths.h"

#include <QFuture>
#include <QProcess>
#include <QPromise>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcoroprocess.h>

#include <memory>

namespace {

// Completes with true once the process runs, false when it could not be started.
QFuture<bool> startOutcome(QProcess *process) {
  auto outcome = std::make_shared<QPromise<bool>>();
  outcome->start();
  const auto settle = [outcome](bool started) {
    if (outcome->future().isFinished()) return;
    outcome->addResult(started);
    outcome->finish();
  };
  QObject::connect(process, &QProcess::started, process, [settle] { settle(true); });
  QObject::connect(process, &QProcess::errorOccurred, process, [settle](QProcess::ProcessError error) {
    if (error == QProcess::FailedToStart) settle(false);
  });
  return outcome->future();
}

}  // namespace

QCoro::Task<bool> FolderOpener::open(QString path) {
  const QString program = Paths::fileBrowserProgram();
  co_return co_await openWith(program, path);
}

QCoro::Task<bool> FolderOpener::openWith(QString program, QString path,
                                         std::chrono::milliseconds grace) {
  try {
    // The program and its one argument go straight to the operating system: no shell sees
    // the path, so blanks, quotes or ';' in it are only characters of a folder name.
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    QFuture<bool> started = startOutcome(process.get());
    process->start(program, QStringList(path));
    if (!co_await started) co_return false;
    const bool finished = co_await qCoro(process.get()).waitForFinished(grace);
    if (!finished) {
      // Still showing its window: started fine. It cleans itself up when it ends.
      if (process->state() != QProcess::Running) co_return false;
      QProcess *running = process.release();
      QObject::connect(running, &QProcess::finished, running, &QObject::deleteLater);
      co_return true;
    }
    co_return process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
  } catch (...) {
    co_return false;
  }
}
