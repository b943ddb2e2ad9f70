/*
 * Owns one anonymous mapping aligned to a huge page. The constructor maps too much and trims both
 * ends, moves hand the block over and leave the source empty, and Release unmaps it.
 */
#include "support/huge_page_mapping.h"

#include <cstdint>
#include <new>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace orvex {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

}  // namespace

HugePageMapping::HugePageMapping([[maybe_unused]] std::size_t bytes) {
#if defined(__linux__)
  // Rounding up and the spare page together add less than two huge pages, so the sums below cannot
  // wrap.
  if (bytes > SIZE_MAX - 2 * kHugePage) throw std::bad_alloc();
  const std::size_t length = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  // Map one huge page more than needed and trim it, so that the block starts on a
  // huge-page boundary.
  void* mapping = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(mapping);
  const std::uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
  if (aligned > start) munmap(mapping, aligned - start);
  // A start 0.5 MiB past a boundary loses 1.5 MiB in front and 0.5 MiB behind.
  const std::size_t tail = kHugePage - (aligned - start);
  if (tail > 0) munmap(reinterpret_cast<void*>(aligned + length), tail);
#if defined(MADV_HUGEPAGE)
  // Only advice: the result is ignored, since the mapping works with small pages too.
  madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
#endif
  data_ = reinterpret_cast<void*>(aligned);
  bytes_ = length;
#endif
}

HugePageMapping::HugePageMapping(HugePageMapping&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), bytes_(std::exchange(other.bytes_, 0)) {}

HugePageMapping& HugePageMapping::operator=(HugePageMapping&& other) noexcept {
  if (this != &other) {
    // The old block must go before its address is overwritten, or it would leak.
    Release();
    data_ = std::exchange(other.data_, nullptr);
    bytes_ = std::exchange(other.bytes_, 0);
  }
  return *this;
}

HugePageMapping::~HugePageMapping() { Release(); }

void HugePageMapping::Release() noexcept {
#if defined(__linux__)
  if (data_) munmap(data_, bytes_);
#endif
  data_ = nullptr;
  bytes_ = 0;
}

}  // namespace orvex
