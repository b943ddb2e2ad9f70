#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "support/error.h"

namespace orvex {

// How the pixel array of a bitmap is stored.
enum class BmpPixelCoding {
  Indexed,  // 1, 2, 4 or 8 bits a pixel, each an index into the palette
  Rle8,     // run-length coded 8-bit indices
  Rle4,     // run-length coded 4-bit indices
  Bgr24,    // 3 bytes a pixel: blue, green, red
  Masked,   // 16 or 32 bits a pixel, channels cut out by bit masks
};

// Where one colour channel sits inside a 16- or 32-bit pixel.
struct BmpChannelMask {
  std::uint32_t mask = 0;  // non-empty, contiguous
  int shift = 0;           // of the mask's lowest bit
  int bits = 0;            // width of the mask
};

// What the headers of a Windows bitmap promise, read and checked against the file's size
// before any pixel is decoded, so that decoding can trust every field.
struct BmpHeaderFacts {
  int width = 0;
  int height = 0;  // always positive; `top_down` keeps the orientation
  bool top_down = false;
  int bits_per_pixel = 0;
  BmpPixelCoding coding = BmpPixelCoding::Bgr24;
  std::size_t pixel_offset = 0;
  std::size_t pixel_bytes = 0;       // from `pixel_offset` to the end of the file
  std::size_t row_stride = 0;        // uncompressed codings: bytes a stored row, padded to 4
  std::vector<std::array<std::uint8_t, 3>> palette;  // blue, green, red; at most 256 entries
  std::array<BmpChannelMask, 3> masks{};             // Masked: blue, green, red
};

// Checks the file and info headers against the file's size. Throws orvex::Error naming
// `file_name` and the fault for anything that is not a plausible, supported bitmap, in
// particular for any header whose pixels the file cannot hold.
BmpHeaderFacts ProbeBmpHeaders(std::span<const std::uint8_t> file, const std::string& file_name);

// The error for a file that cannot be loaded, in the one wording every loading step uses.
Error BmpLoadError(const std::string& file_name, const std::string& what);

// A complete 24-bit uncompressed bitmap file, stored bottom-up with 4-byte row padding.
// `bgr_rows(y)` gives the 3 * width bytes (blue, green, red per pixel) of row y, row 0 at
// the top.
template <typename RowAccess>
std::vector<std::uint8_t> EncodeBmp24(int width, int height, RowAccess bgr_rows);

// Not for callers: writes the 54-byte header for a 24-bit bottom-up bitmap.
void WriteBmp24Headers(std::uint8_t* out, int width, int height, std::size_t row_stride);
std::size_t Bmp24RowStride(int width);
inline constexpr std::size_t kBmp24HeaderBytes = 54;

template <typename RowAccess>
std::vector<std::uint8_t> EncodeBmp24(int width, int height, RowAccess bgr_rows) {
  const std::size_t stride = Bmp24RowStride(width);
  std::vector<std::uint8_t> file(kBmp24HeaderBytes + stride * static_cast<std::size_t>(height), 0);
  WriteBmp24Headers(file.data(), width, height, stride);
  std::uint8_t* pixels = file.data() + kBmp24HeaderBytes;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = bgr_rows(y);
    std::uint8_t* stored = pixels + static_cast<std::size_t>(height - 1 - y) * stride;
    std::copy(row, row + static_cast<std::size_t>(width) * 3, stored);
  }
  return file;
}

}  // namespace orvex
