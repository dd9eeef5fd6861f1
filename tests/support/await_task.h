#pragma once

#include <QEventLoop>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <memory>

#include "app/guarded.h"

// Runs a coroutine to its end on a local event loop, waiting at most `limit`, so a test can
// call an asynchronous operation and look at how it ended without hanging.
namespace TestSupport {

struct TaskOutcome {
  bool finished = false;  // false: still running when the limit ran out
  bool failed = false;    // it threw
  QString error;          // the text of what it threw
};

template <typename T>
TaskOutcome awaitTask(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  auto outcome = std::make_shared<TaskOutcome>();
  auto loop = std::make_unique<QEventLoop>();
  QPointer<QEventLoop> loopGuard(loop.get());
  auto watch = [](QCoro::Task<T> inner, std::shared_ptr<TaskOutcome> out, QPointer<QEventLoop> l) -> QCoro::Task<> {
    try {
      co_await std::move(inner);
    } catch (...) {
      out->failed = true;
      out->error = Guarded::describe(std::current_exception());
    }
    out->finished = true;
    if (l) l->quit();
  };
  watch(std::move(task), outcome, loopGuard);
  if (!outcome->finished) {
    QTimer::singleShot(limit, loop.get(), &QEventLoop::quit);
    loop->exec();
  }
  return *outcome;
}

}  // namespace TestSupport
