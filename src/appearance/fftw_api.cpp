#include "appearance/fftw_api.h"

#include <algorithm>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace orvex {

std::mutex& FftwPlannerLock() {
  static std::mutex lock;
  return lock;
}

void* AllocateTransformMemory(std::size_t bytes) {
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  // Above FFTW's SIMD alignment (32 bytes for AVX) everything is aligned to a cache line.
  const std::size_t alignment = bytes >= 2 * kHugePage ? kHugePage : 64;
  const std::size_t rounded = (std::max<std::size_t>(bytes, 1) + alignment - 1) / alignment * alignment;
  void* memory = std::aligned_alloc(alignment, rounded);
  if (!memory) throw std::bad_alloc();
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (alignment == kHugePage) madvise(memory, rounded, MADV_HUGEPAGE);
#endif
  return memory;
}

}  // namespace orvex
