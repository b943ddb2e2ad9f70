#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>

#include "planes/zeroed_memory.h"

namespace orvex {

// One channel of an image: `width` columns of `height` values, column after column, so
// the values of one column lie together (index x * height + y) and row loops are
// contiguous. Zero-filled on creation (ZeroedMemory: large planes on huge pages, their
// zeros never written). Copying is explicit (Clone) to avoid silent multi-megabyte copies.
template <typename T>
class Plane {
  static_assert(std::is_trivially_copyable_v<T> && std::is_arithmetic_v<T>,
                "values whose zero is all bits clear");

 public:
  Plane() = default;
  Plane(int width, int height)
      : width_(width), height_(height), size_(Count(width, height)), memory_(size_ * sizeof(T)) {}

  Plane(Plane&&) noexcept = default;
  Plane& operator=(Plane&&) noexcept = default;
  Plane(const Plane&) = delete;
  Plane& operator=(const Plane&) = delete;

  [[nodiscard]] Plane Clone() const {
    Plane copy(width_, height_);
    if (size_ > 0) std::memcpy(copy.data(), data(), size_ * sizeof(T));
    return copy;
  }

  int width() const { return width_; }
  int height() const { return height_; }

  T* column(int x) { return data() + Offset(x); }
  const T* column(int x) const { return data() + Offset(x); }
  T& at(int x, int y) { return column(x)[y]; }
  const T& at(int x, int y) const { return column(x)[y]; }

  std::span<T> values() { return {data(), size_}; }
  std::span<const T> values() const { return {data(), size_}; }

 private:
  static std::size_t Count(int width, int height) {
    return static_cast<std::size_t>(std::max(width, 0)) * static_cast<std::size_t>(std::max(height, 0));
  }
  std::size_t Offset(int x) const {
    return static_cast<std::size_t>(x) * static_cast<std::size_t>(height_);
  }
  T* data() { return static_cast<T*>(memory_.data()); }
  const T* data() const { return static_cast<const T*>(memory_.data()); }

  int width_ = 0;
  int height_ = 0;
  std::size_t size_ = 0;
  ZeroedMemory memory_;
};

// An image in memory as three channel planes: 0 blue, 1 green, 2 red (the byte order of
// a 24-bit bitmap pixel), each addressed [x][y] with x the column from the left and y
// the row from the top.
template <typename T>
class PlaneSet {
 public:
  static constexpr int kChannels = 3;

  PlaneSet() = default;
  PlaneSet(int width, int height)
      : channels_{Plane<T>(width, height), Plane<T>(width, height), Plane<T>(width, height)} {}

  PlaneSet(PlaneSet&&) noexcept = default;
  PlaneSet& operator=(PlaneSet&&) noexcept = default;
  PlaneSet(const PlaneSet&) = delete;
  PlaneSet& operator=(const PlaneSet&) = delete;

  [[nodiscard]] PlaneSet Clone() const {
    PlaneSet copy;
    for (int c = 0; c < kChannels; ++c) copy.channels_[c] = channels_[c].Clone();
    return copy;
  }

  int width() const { return channels_[0].width(); }
  int height() const { return channels_[0].height(); }

  Plane<T>& channel(int c) { return channels_[c]; }
  const Plane<T>& channel(int c) const { return channels_[c]; }
  T* column(int c, int x) { return channels_[c].column(x); }
  const T* column(int c, int x) const { return channels_[c].column(x); }
  T& at(int c, int x, int y) { return channels_[c].at(x, y); }
  const T& at(int c, int x, int y) const { return channels_[c].at(x, y); }

 private:
  std::array<Plane<T>, kChannels> channels_;
};

using FloatPlaneSet = PlaneSet<float>;
using IntPlaneSet = PlaneSet<std::int32_t>;
// A picture's levels 0..255, a byte each: what the grid engine reads of a picture.
using LevelPlaneSet = PlaneSet<std::uint8_t>;

}  // namespace orvex
