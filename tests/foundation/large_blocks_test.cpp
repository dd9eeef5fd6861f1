#include "foundation/large_blocks.h"

#include <QTest>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cstdlib>
#include <vector>

namespace {

// A block the compiler must take as used: a block allocated and freed unseen may be left out.
void *used(void *block) {
#if defined(__GNUC__)
  asm volatile("" : : "r"(block) : "memory");
#endif
  return block;
}

}  // namespace

class LargeBlocksTest : public QObject {
  Q_OBJECT

 private slots:
  // The pattern of a long session: a large block freed (which would raise the bar), then large
  // blocks between small ones that stay, then the large ones freed. The heap keeps no more
  // than a little of what they took.
  void largeBlocksFreedBetweenLiveSmallOnesGoBack() {
#if !defined(__GLIBC__)
    QSKIP("the rising bar is the GNU C library's");
#else
    LargeBlocks::giveBackWhenFreed();
    std::free(used(std::malloc(8 * 1024 * 1024)));

    constexpr int kBlocks = 24;
    constexpr std::size_t kLarge = 2 * 1024 * 1024;
    const std::size_t freeBefore = mallinfo2().fordblks;
    std::vector<void *> large;
    std::vector<void *> small;
    for (int i = 0; i < kBlocks; ++i) {
      large.push_back(used(std::malloc(kLarge)));
      small.push_back(used(std::malloc(64)));
      QVERIFY(large.back() && small.back());
    }
    for (void *block : large) std::free(block);
    const std::size_t kept = mallinfo2().fordblks - std::min(freeBefore, mallinfo2().fordblks);
    for (void *block : small) std::free(block);
    QVERIFY2(kept < kLarge, qPrintable(QStringLiteral("%1 MiB kept").arg(double(kept) / (1024 * 1024))));
#endif
  }
};

QTEST_GUILESS_MAIN(LargeBlocksTest)
#include "large_blocks_test.moc"
