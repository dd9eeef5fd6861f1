#pragma once

#include <QEventLoop>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

// No time limit for waitForTask: the wait lasts until the task has finished.
inline constexpr std::chrono::milliseconds kNoTimeLimit = std::chrono::milliseconds::max();

// Runs a nested event loop until `task` finishes and hands back its result or rethrows its
// exception (QCoro::waitFor of the installed QCoro never returns when the task throws).
// For start-up steps that must finish before the window shows, tools and tests; never for
// work that a user action started.
template <typename T>
T waitForTask(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::minutes(1)) {
  // Shared with the coroutine, so a task that finishes after the limit writes nowhere stale.
  struct State {
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    std::exception_ptr error;
    QEventLoop *loop = nullptr;
  };
  auto state = std::make_shared<State>();
  auto run = [](QCoro::Task<T> inner, std::shared_ptr<State> state) -> QCoro::Task<> {
    try {
      if constexpr (std::is_void_v<T>) {
        co_await std::move(inner);
        state->result = true;
      } else {
        state->result = co_await std::move(inner);
      }
    } catch (...) {
      state->error = std::current_exception();
    }
    if (state->loop) state->loop->quit();
  };
  QCoro::Task<> running = run(std::move(task), state);
  if (!state->result && !state->error) {
    QEventLoop loop;
    state->loop = &loop;
    if (limit != kNoTimeLimit) QTimer::singleShot(limit, &loop, &QEventLoop::quit);
    loop.exec();
    state->loop = nullptr;
  }
  if (state->error) std::rethrow_exception(state->error);
  if (!state->result) throw std::runtime_error("the task did not finish in time");
  if constexpr (!std::is_void_v<T>) return std::move(*state->result);
}
