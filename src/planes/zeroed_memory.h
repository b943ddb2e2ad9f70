#pragma once

#include <cstddef>

namespace orvex {

// A block of memory that reads as zeros from the start, without being written: large
// blocks are fresh anonymous mappings, aligned to and advised for transparent huge pages,
// so that each 2 MiB is faulted in (and zeroed by the kernel) once instead of 512 times.
// A 12-megapixel job's planes are 400-600 MB, and on a virtual machine the page faults of
// filling them with 4 KiB pages cost more than a second. Small blocks come from calloc.
// Throws std::bad_alloc when the memory cannot be had.
class ZeroedMemory {
 public:
  ZeroedMemory() = default;
  explicit ZeroedMemory(std::size_t bytes);
  ZeroedMemory(ZeroedMemory&& other) noexcept;
  ZeroedMemory& operator=(ZeroedMemory&& other) noexcept;
  ZeroedMemory(const ZeroedMemory&) = delete;
  ZeroedMemory& operator=(const ZeroedMemory&) = delete;
  ~ZeroedMemory();

  void* data() const { return data_; }

 private:
  void Release() noexcept;

  void* data_ = nullptr;
  std::size_t mapped_bytes_ = 0;  // 0: from calloc
};

}  // namespace orvex
