#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>

namespace orvex {

// An array of numbers left as the allocator hands them over: for buffers written whole
// before they are read, which a std::vector would fill with zeros first, in a pass of its
// own on one thread.
template <typename T>
class UninitializedBuffer {
  static_assert(std::is_trivially_default_constructible_v<T>);

 public:
  UninitializedBuffer() = default;
  explicit UninitializedBuffer(std::size_t size) : values_(new T[size]), size_(size) {}

  T* data() { return values_.get(); }
  const T* data() const { return values_.get(); }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

 private:
  std::unique_ptr<T[]> values_;
  std::size_t size_ = 0;
};

}  // namespace orvex
