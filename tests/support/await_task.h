#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QString>
#include <qcoro/qcorotask.h>

#include "foundation/guarded.h"

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>

// Runs a coroutine to its end in a nested event loop, bounded in time, and keeps what it
// threw. (QCoro::waitFor would wait for ever on a task that throws.)
namespace TestSupport {

template <typename T>
using AwaitValue = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

template <typename T>
struct Outcome {
  bool finished = false;  // false: the time bound passed first
  std::optional<AwaitValue<T>> value;
  std::exception_ptr error;
  qint64 elapsedMs = 0;

  // The exception as E, or nullptr when it threw nothing or something else.
  template <typename E>
  const E *errorAs() const {
    if (!error) return nullptr;
    try {
      std::rethrow_exception(error);
    } catch (const E &e) {
      return &e;  // the exception object lives as long as `error` holds it
    } catch (...) {
    }
    return nullptr;
  }
};

namespace detail {

template <typename T>
struct AwaitState {
  Outcome<T> outcome;
  QEventLoop *loop = nullptr;
};

template <typename T>
QCoro::Task<> drive(std::shared_ptr<AwaitState<T>> state, QCoro::Task<T> task) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
      state->outcome.value.emplace();
    } else {
      state->outcome.value.emplace(co_await std::move(task));
    }
  } catch (...) {
    state->outcome.error = std::current_exception();
  }
  state->outcome.finished = true;
  if (state->loop) state->loop->quit();
}

}  // namespace detail

template <typename T>
Outcome<T> await(QCoro::Task<T> task, int timeoutMs = 60000) {
  auto state = std::make_shared<detail::AwaitState<T>>();
  QElapsedTimer clock;
  clock.start();
  QEventLoop loop;
  state->loop = &loop;
  detail::drive<T>(state, std::move(task));
  if (!state->outcome.finished) {
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
  }
  state->loop = nullptr;
  Outcome<T> outcome = state->outcome;
  outcome.elapsedMs = clock.elapsed();
  return outcome;
}

// The short form: did it finish, did it throw, and the text of what it threw.
struct TaskOutcome {
  bool finished = false;  // false: still running when the limit ran out
  bool failed = false;    // it threw
  QString error;          // the text of what it threw
};

template <typename T>
TaskOutcome awaitTask(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  const Outcome<T> full = await(std::move(task), int(limit.count()));
  return TaskOutcome{full.finished, bool(full.error), full.error ? Guarded::describe(full.error) : QString()};
}

}  // namespace TestSupport
