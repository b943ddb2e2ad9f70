#include "support/freed_memory.h"

#include <cstddef>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace orvex {

void KeepFreedMemory() {
#if defined(__GLIBC__)
  // The largest block taken from the heaps rather than mapped apart; setting it also stops
  // glibc from raising it by itself.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  // Free memory at the top of a heap stays until this much of it is there.
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  // One heap for every thread: the encoder runs on whichever of the codec's threads comes,
  // and what one thread freed serves the next only from a heap they share. The stages
  // allocate nothing while their workers run.
  mallopt(M_ARENA_MAX, 1);
#endif
}

void ReturnFreedMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace orvex
