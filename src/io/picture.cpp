#include "io/picture.h"

#include <algorithm>

namespace orvex {
namespace {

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

}  // namespace orvex
