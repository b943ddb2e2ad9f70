#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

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
  std::size_t pixel_bytes_used = 0;  // of those, the most the pixels can need
  std::size_t row_stride = 0;        // uncompressed codings: bytes a stored row, padded to 4
  std::vector<std::array<std::uint8_t, 3>> palette;  // blue, green, red; at most 256 entries
  std::array<BmpChannelMask, 3> masks{};             // Masked: blue, green, red
  // Pixels a metre across and down; 0 when the header does not say (a core header has
  // no room for them, and many writers leave them 0).
  std::uint32_t x_pixels_per_metre = 0;
  std::uint32_t y_pixels_per_metre = 0;
};

// A bitmap's resolution as written: 96 dots an inch unless the picture has one of its own.
struct BmpPixelsPerMetre {
  std::uint32_t x = 3780;
  std::uint32_t y = 3780;
};

// Every header field, the bit masks and the palette lie within this many bytes of the
// start of a bitmap file, so this much is all that is read before the headers are judged.
inline constexpr std::size_t kBmpHeadBytes = 4096;

// Checks the file and info headers in `head` (the first min(file_size, kBmpHeadBytes)
// bytes of the file) against the file's size. Throws orvex::Error naming `file_name` and
// the fault for anything that is not a plausible, supported bitmap, in particular for any
// header whose pixels the file cannot hold.
BmpHeaderFacts ProbeBmpHeaders(std::span<const std::uint8_t> head, std::uint64_t file_size,
                               const std::string& file_name);

// Writes the 54-byte header of a 24-bit bottom-up bitmap with rows `row_stride` apart.
void WriteBmp24Headers(std::uint8_t* out, int width, int height, std::size_t row_stride,
                       BmpPixelsPerMetre resolution = {});
inline constexpr std::size_t kBmp24HeaderBytes = 54;

}  // namespace orvex
