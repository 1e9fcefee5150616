#include "engine/core/memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace engine::memory {

void keepThresholdsFixed() {
#if defined(__GLIBC__)
  constexpr int kThresholdBytes = 128 * 1024;  // glibc's own starting values
  static const bool fixed = [] {
    // Setting either turns off the raising of both; both are set so neither is left to chance.
    mallopt(M_MMAP_THRESHOLD, kThresholdBytes);
    mallopt(M_TRIM_THRESHOLD, kThresholdBytes);
    return true;
  }();
  (void)fixed;
#endif
}

AllocatorFigures allocatorFigures() {
  AllocatorFigures f;
#if defined(__GLIBC__)
  const struct mallinfo2 m = mallinfo2();
  f.inUse = m.uordblks + m.hblkhd;
  f.heldFree = m.fordblks;
  f.mapped = m.hblkhd;
#endif
  return f;
}

}  // namespace engine::memory
