#include "foundation/large_blocks.h"

#include <malloc.h>

namespace LargeBlocks {

void giveBackWhenFreed() {
  // Setting the bar also turns off its rise as large blocks are freed.
  mallopt(M_MMAP_THRESHOLD, int(kOwnMappingBytes));
}

}  // namespace LargeBlocks
