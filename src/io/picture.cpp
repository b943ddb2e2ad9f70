/*
 * Sizes, allocates and clones a picture's pixel buffer, with every byte count resting on one
 * row-padding rule.
 */
#include "io/picture.h"

#include <algorithm>
#include <cstring>

namespace orvex {
namespace {

// A width of 5 has 15 bytes of colour; 15 + 3 = 18, masked down to 16.
std::size_t RowBytes(int width) { return (static_cast<std::size_t>(std::max(width, 0)) * 3 + 3) & ~std::size_t{3}; }

}  // namespace

Picture::Picture(int width, int height)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      bytes_per_line_(RowBytes(width)),
      pixels_(BytesFor(width, height)) {}

std::size_t Picture::BytesFor(int width, int height) {
  return RowBytes(width) * static_cast<std::size_t>(std::max(height, 0));
}

Picture Picture::Clone() const {
  Picture copy(width_, height_);
  if (!empty()) std::memcpy(copy.data(), data(), BytesFor(width_, height_));
  return copy;
}

}  // namespace orvex
