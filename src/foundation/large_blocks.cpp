#include "foundation/large_blocks.h"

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

}  // namespace LargeBlocks
