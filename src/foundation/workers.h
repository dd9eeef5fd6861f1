#pragma once

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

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

}  // namespace Workers
