#pragma once
// The C allocator's side of a long run.
//
// glibc's malloc raises its mmap threshold to the size of the largest mmapped block freed so far
// (up to 32 MiB) and its trim threshold to twice that. After the garage's first visit its decoded
// paintings (decoded on short-lived threads) no longer came from mmap but from the decoding
// threads' heaps, and when freed that memory stayed with those heaps: in an hour's autoplay the
// main heap held 9.5 MB throughout, while three thread heaps held 4.3 MB each with 2 KB in use,
// and the resident size at the loops' ends grew by 56%. Fixed thresholds keep glibc's defaults for
// good: blocks of 128 KiB and more are mapped on their own and unmapped when freed, and a heap
// gives back its free top once that passes 128 KiB (the same run then grows by 3%).
#include <cstddef>

namespace engine::memory {

/// Fixes the allocator's thresholds as above (glibc; elsewhere nothing). Process-wide and
/// idempotent; the Runtime's constructor calls it.
void keepThresholdsFixed();

/// What the allocator holds, in bytes, over all its heaps (all zero where it cannot say).
struct AllocatorFigures {
  size_t inUse = 0;     // allocated and not freed
  size_t heldFree = 0;  // freed but kept by the allocator (fragmentation shows here)
  size_t mapped = 0;    // blocks mapped on their own (counted in inUse too)
};
AllocatorFigures allocatorFigures();

}  // namespace engine::memory
