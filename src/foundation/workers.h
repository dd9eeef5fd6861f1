#pragma once

#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <QtConcurrent/qtconcurrenttask.h>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <type_traits>
#include <utility>

// The program's own background work (folder listings, tag and cover reading, decoding, store
// flushes) runs on this pool rather than on the toolkit's global one. The toolkit splits large
// fills of a software-drawn frame across the global pool's threads and waits for them, so a
// long task of ours on those threads would hold up the frame until it ended.
namespace Workers {

QThreadPool &pool();

// QtConcurrent::run on the program's pool: `work(args...)` on a worker thread, as a future.
template <typename F, typename... Args>
auto run(F &&work, Args &&...args) {
  return QtConcurrent::run(&pool(), std::forward<F>(work), std::forward<Args>(args)...);
}

// As run, behind the work asked for with run that has not begun yet: for large work whose
// answer nobody waits to see right now (an index for a tab not in front, the library's groups),
// so that what the screen in front asks for meanwhile comes first.
template <typename F>
auto runLater(F &&work) {
  return QtConcurrent::task(std::forward<F>(work)).onThreadPool(pool()).withPriority(-1).spawn();
}

// A list this long is worked through on a worker (runIfLong): a file test or a conversion of
// each of a whole library's songs holds the UI thread for tenths of a second.
inline constexpr qsizetype kLongListFrom = 512;

// `work()` for a list of `size` entries: at once when the list is short, else on a worker,
// awaited. (Make the task in a statement of its own and await it in the next: the compiler
// mishandles a lambda's temporaries within a co_await.)
template <typename F>
QCoro::Task<std::invoke_result_t<F>> runIfLong(qsizetype size, F work) {
  if (size < kLongListFrom) co_return work();
  QFuture<std::invoke_result_t<F>> done = run(std::move(work));
  co_return co_await done;
}

// Lets go of `value` on a worker thread. Values of the toolkit's kinds share their data, and
// freeing a whole library's songs (100,000 of them, each with its texts) holds the UI thread up
// for tens to hundreds of milliseconds: whoever holds such a value on the UI thread hands it
// over here when it is done with it, so that the last one to let go, if that is one of them,
// frees it there.
template <typename T>
void release(T value) {
  if constexpr (requires { value.isEmpty(); }) {
    if (value.isEmpty()) return;
  }
  pool().start([held = std::move(value)]() mutable { held = T(); });
}

// As release, once the calling thread's event loop has ended its current turn: a task awaited
// in this turn that was handed `value` too lets go of it only as that turn unwinds.
template <typename T>
void releaseAfterThisTurn(T value) {
  QTimer::singleShot(0, [held = std::move(value)]() mutable { release(std::move(held)); });
}

// Puts `value` in `target` and lets go of what `target` held on a worker thread (release).
template <typename T>
void replace(T &target, T value) {
  release(std::exchange(target, std::move(value)));
}

}  // namespace Workers
