#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>

#include "support/huge_page_mapping.h"

namespace orvex {

// An array of numbers left as the system or the allocator hands them over: for buffers
// written whole before they are read, which a std::vector would fill with zeros first, in
// a pass of its own on one thread. Large ones are huge-page mappings of their own, which
// the kernel fills as they are first written, in whichever thread writes them.
template <typename T>
class UninitializedBuffer {
  static_assert(std::is_trivially_default_constructible_v<T>);

 public:
  UninitializedBuffer() = default;
  explicit UninitializedBuffer(std::size_t size) : size_(size) {
    if (size >= HugePageMapping::kSmallest / sizeof(T)) mapping_ = HugePageMapping(size * sizeof(T));
    if (!mapping_.data() && size > 0) owned_.reset(new T[size]);
  }

  UninitializedBuffer(UninitializedBuffer&& other) noexcept
      : mapping_(std::move(other.mapping_)), owned_(std::move(other.owned_)), size_(std::exchange(other.size_, 0)) {}
  UninitializedBuffer& operator=(UninitializedBuffer&& other) noexcept {
    mapping_ = std::move(other.mapping_);
    owned_ = std::move(other.owned_);
    size_ = std::exchange(other.size_, 0);
    return *this;
  }

  T* data() { return mapping_.data() ? static_cast<T*>(mapping_.data()) : owned_.get(); }
  const T* data() const { return mapping_.data() ? static_cast<const T*>(mapping_.data()) : owned_.get(); }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

 private:
  HugePageMapping mapping_;
  std::unique_ptr<T[]> owned_;  // where there is no mapping
  std::size_t size_ = 0;
};

}  // namespace orvex
