#include "planes/zeroed_memory.h"

#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace orvex {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

// Below two huge pages a mapping would mostly be rounding.
constexpr std::size_t kSmallestMapping = 2 * kHugePage;

}  // namespace

ZeroedMemory::ZeroedMemory(std::size_t bytes) {
#if defined(__linux__)
  if (bytes >= kSmallestMapping) {
    if (bytes > SIZE_MAX - 2 * kHugePage) throw std::bad_alloc();
    const std::size_t length = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    // Map one huge page more than needed and trim it, so that the block starts on a
    // huge-page boundary.
    void* mapping = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(mapping);
    const std::uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
    if (aligned > start) munmap(mapping, aligned - start);
    const std::size_t tail = kHugePage - (aligned - start);
    if (tail > 0) munmap(reinterpret_cast<void*>(aligned + length), tail);
#if defined(MADV_HUGEPAGE)
    madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
#endif
    data_ = reinterpret_cast<void*>(aligned);
    mapped_bytes_ = length;
    return;
  }
#endif
  if (bytes == 0) return;
  data_ = std::calloc(bytes, 1);
  if (!data_) throw std::bad_alloc();
}

ZeroedMemory::ZeroedMemory(ZeroedMemory&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      mapped_bytes_(std::exchange(other.mapped_bytes_, 0)) {}

ZeroedMemory& ZeroedMemory::operator=(ZeroedMemory&& other) noexcept {
  if (this != &other) {
    Release();
    data_ = std::exchange(other.data_, nullptr);
    mapped_bytes_ = std::exchange(other.mapped_bytes_, 0);
  }
  return *this;
}

ZeroedMemory::~ZeroedMemory() { Release(); }

void ZeroedMemory::Release() noexcept {
  if (!data_) return;
#if defined(__linux__)
  if (mapped_bytes_ > 0) {
    munmap(data_, mapped_bytes_);
    data_ = nullptr;
    return;
  }
#endif
  std::free(data_);
  data_ = nullptr;
}

}  // namespace orvex
