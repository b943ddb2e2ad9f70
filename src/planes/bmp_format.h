#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace orvex {

// What the headers of a Windows bitmap promise, read before anything is decoded so that a
// hostile header cannot make the decoder allocate more than the file can hold.
struct BmpHeaderFacts {
  int width = 0;
  int height = 0;  // always positive; `top_down` keeps the orientation
  bool top_down = false;
  int bits_per_pixel = 0;
  std::uint32_t compression = 0;
  std::uint32_t pixel_offset = 0;
};

// Checks the file and info headers against the file's size. Throws orvex::Error naming
// `file_name` and the fault for anything that is not a plausible bitmap.
BmpHeaderFacts ProbeBmpHeaders(std::span<const std::uint8_t> file, const std::string& file_name);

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
