#pragma once

#include <QEventLoop>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <optional>
#include <stdexcept>
#include <type_traits>

// Runs a nested event loop until `task` finishes and hands back its result or rethrows its
// exception (QCoro::waitFor of the installed QCoro never returns when the task throws).
// For start-up steps that must finish before the window shows, tools and tests; never for
// work that a user action started.
template <typename T>
T waitForTask(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::minutes(1)) {
  std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
  std::exception_ptr error;
  QEventLoop loop;
  auto run = [](QCoro::Task<T> inner, auto &result, std::exception_ptr &error, QEventLoop &loop) -> QCoro::Task<> {
    try {
      if constexpr (std::is_void_v<T>) {
        co_await std::move(inner);
        result = true;
      } else {
        result = co_await std::move(inner);
      }
    } catch (...) {
      error = std::current_exception();
    }
    loop.quit();
  };
  QCoro::Task<> running = run(std::move(task), result, error, loop);
  if (!result && !error) {
    QTimer::singleShot(limit, &loop, &QEventLoop::quit);
    loop.exec();
  }
  if (error) std::rethrow_exception(error);
  if (!result) throw std::runtime_error("the task did not finish in time");
  if constexpr (!std::is_void_v<T>) return std::move(*result);
}
