#include "foundation/workers.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>

namespace Workers {

QThreadPool &pool() {
  static QThreadPool instance;
  static const bool prepared = [] {
    instance.setObjectName(QStringLiteral("Workers"));
    // At least two: a long listing never keeps a short decode waiting on a one-core machine.
    instance.setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
    // As with the global pool, work still running when the application object goes (a store
    // flush, the sound engine's release) ends before the program does.
    qAddPostRoutine([] { instance.waitForDone(); });
    return true;
  }();
  Q_UNUSED(prepared);
  return instance;
}

}  // namespace Workers
