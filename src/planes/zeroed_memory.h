#pragma once

#include <cstddef>

#include "support/huge_page_mapping.h"

namespace orvex {

// A block of memory that reads as zeros from the start, without being written: large
// blocks are huge-page mappings of their own (huge_page_mapping.h), zero-filled by the
// kernel as they are first touched. A 12-megapixel job's planes are 400-600 MB, and on a
// virtual machine the page faults of filling them with 4 KiB pages cost more than a
// second. Small blocks come from calloc.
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
  HugePageMapping mapping_;  // none: from calloc
};

}  // namespace orvex
