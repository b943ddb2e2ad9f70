#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace orvex {

// One channel of an image: `width` columns of `height` values, column after column, so
// the values of one column lie together (index x * height + y) and row loops are
// contiguous. Zero-filled on creation. Copying is explicit (Clone) to avoid silent
// multi-megabyte copies.
template <typename T>
class Plane {
 public:
  Plane() = default;
  Plane(int width, int height)
      : width_(width), height_(height),
        values_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), T{}) {}

  Plane(Plane&&) noexcept = default;
  Plane& operator=(Plane&&) noexcept = default;
  Plane(const Plane&) = delete;
  Plane& operator=(const Plane&) = delete;

  [[nodiscard]] Plane Clone() const {
    Plane copy;
    copy.width_ = width_;
    copy.height_ = height_;
    copy.values_ = values_;
    return copy;
  }

  int width() const { return width_; }
  int height() const { return height_; }

  T* column(int x) { return values_.data() + Offset(x); }
  const T* column(int x) const { return values_.data() + Offset(x); }
  T& at(int x, int y) { return column(x)[y]; }
  const T& at(int x, int y) const { return column(x)[y]; }

  std::span<T> values() { return values_; }
  std::span<const T> values() const { return values_; }

 private:
  std::size_t Offset(int x) const {
    return static_cast<std::size_t>(x) * static_cast<std::size_t>(height_);
  }

  int width_ = 0;
  int height_ = 0;
  std::vector<T> values_;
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

}  // namespace orvex
