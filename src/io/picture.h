#pragma once

#include <cstddef>
#include <cstdint>

#include "planes/zeroed_memory.h"

namespace orvex {

// A 24-bit picture in memory: rows from the top, 3 bytes a pixel in the order blue,
// green, red, as in a 24-bit bitmap row, each row padded to a multiple of 4 bytes. Starts
// as zeros. Move-only: a photograph's pixels are tens of megabytes, so a copy is never
// made by accident.
class Picture {
 public:
  Picture() = default;
  // Throws std::bad_alloc when the pixels cannot be had.
  Picture(int width, int height);

  Picture(Picture&&) noexcept = default;
  Picture& operator=(Picture&&) noexcept = default;
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;

  // An explicit copy, where one is meant.
  [[nodiscard]] Picture Clone() const;

  int width() const { return width_; }
  int height() const { return height_; }
  bool empty() const { return width_ <= 0 || height_ <= 0; }

  // Rows lie this many bytes apart, so that row(0) + y * bytes_per_line() is row(y).
  std::size_t bytes_per_line() const { return bytes_per_line_; }

  const std::uint8_t* row(int y) const { return data() + static_cast<std::size_t>(y) * bytes_per_line_; }
  std::uint8_t* row(int y) { return data() + static_cast<std::size_t>(y) * bytes_per_line_; }

  // The bytes a picture of this size holds, padding included.
  static std::size_t BytesFor(int width, int height);

 private:
  const std::uint8_t* data() const { return static_cast<const std::uint8_t*>(pixels_.data()); }
  std::uint8_t* data() { return static_cast<std::uint8_t*>(pixels_.data()); }

  int width_ = 0;
  int height_ = 0;
  std::size_t bytes_per_line_ = 0;
  ZeroedMemory pixels_;
};

}  // namespace orvex
