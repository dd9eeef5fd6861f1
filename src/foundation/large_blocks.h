#pragma once

#include <cstddef>

// How the heap hands out large blocks: decoded pictures, the textures of a window drawn in
// software, long answers and lists. Left to itself, the C library raises its bar for giving a
// block its own mapping each time such a block is freed, up to 32 MiB; from then on these blocks
// are cut from the shared heap, and the holes they leave between small blocks that live on are
// kept by the process for good. Over a long session (a song after song, a page opened and
// closed again and again) the resident size climbs by as much as the live heap itself.
// With a fixed bar, every block at or above it is mapped on its own and given back to the
// system when it is freed.
namespace LargeBlocks {

inline constexpr std::size_t kOwnMappingBytes = 256 * 1024;
// How long after the last ask the freed small blocks are given back (see giveBackFreedSoon).
inline constexpr int kGiveBackAfterMs = 1000;

// Fixes the bar at kOwnMappingBytes (with the GNU C library; other C libraries have no such rising
// bar, and there it does nothing). Call once, early in the program's start.
void giveBackWhenFreed();

// A whole library read anew frees many small blocks (one per text of each song) in the middle of
// the heaps of the threads that made them, where the C library keeps them for later use: with
// 100,000 songs that is a few hundred megabytes kept resident after the read. This gives the
// pages of those free blocks back to the system on a worker thread, kGiveBackAfterMs after the
// last call (one give-back for a burst of calls). Call on a thread with an event loop, after
// the old lists are freed. Does nothing with other C libraries.
void giveBackFreedSoon();

}  // namespace LargeBlocks
