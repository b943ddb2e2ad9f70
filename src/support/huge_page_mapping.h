#pragma once

#include <cstddef>

namespace orvex {

// A fresh anonymous mapping of at least `bytes`, starting on and advised for transparent
// huge pages: the kernel faults each 2 MiB in (zero-filled) once instead of 512 times.
// Filling a large buffer 4 KiB at a time costs, on a virtual machine, more than the
// work that writes it (a third of a 2-megapixel preview's first view). Where the system
// has no such mappings, none is made (data() is null) and the caller allocates as usual.
// Throws std::bad_alloc when the memory cannot be had.
class HugePageMapping {
 public:
  // Below two huge pages a mapping would mostly be rounding.
  static constexpr std::size_t kSmallest = std::size_t{4} << 20;

  HugePageMapping() = default;
  explicit HugePageMapping(std::size_t bytes);
  HugePageMapping(HugePageMapping&& other) noexcept;
  HugePageMapping& operator=(HugePageMapping&& other) noexcept;
  HugePageMapping(const HugePageMapping&) = delete;
  HugePageMapping& operator=(const HugePageMapping&) = delete;
  ~HugePageMapping();

  void* data() const { return data_; }

 private:
  void Release() noexcept;

  void* data_ = nullptr;
  std::size_t bytes_ = 0;
};

}  // namespace orvex
