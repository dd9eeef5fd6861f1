#include "foundation/large_blocks.h"

#include "foundation/workers.h"

#include <QCoreApplication>
#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace LargeBlocks {

void giveBackWhenFreed() {
#if defined(__GLIBC__)
  // Setting the bar also turns off its rise as large blocks are freed.
  mallopt(M_MMAP_THRESHOLD, int(kOwnMappingBytes));
#endif
}

void giveBackFreedSoon() {
#if defined(__GLIBC__)
  QCoreApplication *app = QCoreApplication::instance();
  if (!app) return;
  // One timer for the whole program, restarted by each call (made on the program's first call,
  // on the thread that made it, and gone with the application).
  static QTimer *timer = [app] {
    auto *made = new QTimer(app);
    made->setSingleShot(true);
    made->setInterval(kGiveBackAfterMs);
    QObject::connect(made, &QTimer::timeout, app, [] {
      // Walking the heaps takes a few milliseconds with a large library: off the window's thread.
      Workers::run([] { malloc_trim(0); });
    });
    return made;
  }();
  timer->start();
#endif
}

}  // namespace LargeBlocks
