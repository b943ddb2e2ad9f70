/*
 * Checks the headers of a bitmap file held in memory and writes the headers of a 24-bit one.
 * ProbeBmpHeaders goes from signature to info header to dimensions to pixel data, and later steps
 * rely on bounds that earlier ones established, so their order matters. The first fault throws
 * through Refuse, so facts are returned only when every check has passed. On the writing side,
 * Bmp24RowStride supplies the row length from which WriteBmp24Headers derives its size fields.
 */
#include "planes/bmp_format.h"

#include <algorithm>
#include <limits>

#include "support/error.h"

namespace orvex {
namespace {

constexpr std::size_t kFileHeaderBytes = 14;
constexpr std::uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3, kBiJpeg = 4,
                        kBiPng = 5, kBiAlphaBitfields = 6;
// Beyond this a run-length coded file cannot plausibly describe its pixels: a run of two
// bytes covers at most 255 pixels, and rows need their own end markers.
constexpr std::uint64_t kMaxRlePixelsPerByte = 256;
// With both sides capped at 2^20 and at most 32 bits a pixel, a row takes at most 2^22 bytes and
// the pixel array 2^42, so the 64-bit size sums below cannot overflow.
constexpr std::int64_t kMaxSide = 1 << 20;

// Assembles little-endian bytes without a bounds check: the caller must know that at + 3 lies
// inside the span. Widening each byte before the shift keeps the top one out of a signed int's
// sign bit.
std::uint32_t U32(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
         std::uint32_t{b[at + 3]} << 24;
}
std::uint16_t U16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}
std::int32_t I32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::int32_t>(U32(b, at));
}

[[noreturn]] void Refuse(const std::string& file_name, const std::string& what) {
  throw Error("Cannot load \"" + file_name + "\": " + what);
}

}  // namespace

BmpHeaderFacts ProbeBmpHeaders(std::span<const std::uint8_t> file, const std::string& file_name) {
  if (file.empty()) Refuse(file_name, "the file is empty");
  if (file.size() < 2 || file[0] != 'B' || file[1] != 'M')
    Refuse(file_name, "not a Windows bitmap (the file does not start with \"BM\")");
  // 26 bytes cover the shortest header accepted, so the info size and all fields of the 12-byte
  // form can be read without another check.
  if (file.size() < kFileHeaderBytes + 12)
    Refuse(file_name, "the file is too short to hold bitmap headers (" +
                          std::to_string(file.size()) + " bytes)");

  BmpHeaderFacts facts;
  facts.pixel_offset = U32(file, 10);
  const std::uint32_t info_size = U32(file, 14);
  std::int64_t width = 0, height = 0;
  int planes = 0;
  if (info_size == 12) {
    width = U16(file, 18);
    // The 16-bit height is read as signed, so 0xFFFF means -1: one row, stored top-down.
    height = static_cast<std::int16_t>(U16(file, 20));
    planes = U16(file, 22);
    facts.bits_per_pixel = U16(file, 24);
  } else if ((info_size >= 16 && info_size <= 64) || info_size == 108 || info_size == 124) {
    if (file.size() < kFileHeaderBytes + info_size)
      Refuse(file_name, "the file ends inside its info header");
    width = I32(file, 18);
    height = I32(file, 22);
    planes = U16(file, 26);
    facts.bits_per_pixel = U16(file, 28);
    // The compression field occupies file bytes 30 to 33, which a header shorter than 20 bytes
    // does not reach; such a bitmap counts as uncompressed.
    facts.compression = info_size >= 20 ? U32(file, 30) : kBiRgb;
  } else {
    Refuse(file_name, "unsupported bitmap info header of " + std::to_string(info_size) + " bytes");
  }

  if (width <= 0) Refuse(file_name, "the width in the header is " + std::to_string(width));
  if (height == 0) Refuse(file_name, "the bitmap has no rows (height 0 in the header)");
  if (height == std::numeric_limits<std::int32_t>::min())
    Refuse(file_name, "the height in the header is out of range");
  facts.top_down = height < 0;
  // The sign is kept in top_down first, since it is lost here.
  height = height < 0 ? -height : height;
  if (width > kMaxSide || height > kMaxSide)
    Refuse(file_name, "the header claims " + std::to_string(width) + " x " +
                          std::to_string(height) + " pixels, more than " +
                          std::to_string(kMaxSide) + " on a side");
  if (planes != 1)
    Refuse(file_name, "the header gives " + std::to_string(planes) + " colour planes instead of 1");
  switch (facts.bits_per_pixel) {
    case 1: case 2: case 4: case 8: case 16: case 24: case 32: break;
    default:
      Refuse(file_name, "unsupported depth of " + std::to_string(facts.bits_per_pixel) +
                            " bits per pixel");
  }
  facts.width = static_cast<int>(width);
  facts.height = static_cast<int>(height);

  // Pixels may not start inside the headers, and at least one byte must follow the offset, which
  // also keeps the subtraction below from wrapping.
  if (facts.pixel_offset < kFileHeaderBytes + info_size || facts.pixel_offset >= file.size())
    Refuse(file_name, "the pixel data offset " + std::to_string(facts.pixel_offset) +
                          " lies outside the file of " + std::to_string(file.size()) + " bytes");
  const std::uint64_t available = file.size() - facts.pixel_offset;

  switch (facts.compression) {
    case kBiRgb:
    case kBiBitfields:
    case kBiAlphaBitfields: {
      const std::uint64_t row_bits = static_cast<std::uint64_t>(width) * facts.bits_per_pixel;
      // Rows are padded to whole 32-bit words: 5 pixels of 24 bits are 120 bits, hence 4 words or
      // 16 bytes. Two such rows need 16 + 15 = 31 bytes, as the last one counts unpadded.
      const std::uint64_t stride = (row_bits + 31) / 32 * 4;
      // The last row's padding is often left out by writers; its pixels are not.
      const std::uint64_t needed = stride * static_cast<std::uint64_t>(height - 1) + (row_bits + 7) / 8;
      if (needed > available)
        Refuse(file_name, "the file is truncated: " + std::to_string(width) + " x " +
                              std::to_string(height) + " pixels need " + std::to_string(needed) +
                              " bytes of pixel data, the file holds " + std::to_string(available));
      break;
    }
    case kBiRle8:
    case kBiRle4: {
      const std::uint64_t pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
      // This is only an upper bound: 100 bytes admit up to 25600 pixels, so a claimed 200 x 200 is
      // refused.
      if (pixels > available * kMaxRlePixelsPerByte)
        Refuse(file_name, "the header claims " + std::to_string(width) + " x " +
                              std::to_string(height) + " pixels, more than " +
                              std::to_string(available) + " bytes of compressed data can hold");
      break;
    }
    case kBiJpeg:
    case kBiPng:
      Refuse(file_name, "the bitmap holds an embedded JPEG or PNG image, which is not supported");
    default:
      Refuse(file_name, "unknown compression method " + std::to_string(facts.compression));
  }
  return facts;
}

std::size_t Bmp24RowStride(int width) {
  // Rounds up to a multiple of 4: width 5 gives 15 + 3 = 18, cut to 16, while width 4 stays at 12.
  return (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
}

// `out` must have room for kBmp24HeaderBytes; the fields are stored byte by byte, so neither its
// alignment nor the host's byte order matters.
void WriteBmp24Headers(std::uint8_t* out, int width, int height, std::size_t row_stride) {
  const auto put32 = [out](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  const auto put16 = [out](std::size_t at, std::uint16_t v) {
    out[at] = static_cast<std::uint8_t>(v);
    out[at + 1] = static_cast<std::uint8_t>(v >> 8);
  };
  const std::uint64_t image_bytes = row_stride * static_cast<std::uint64_t>(height);
  const std::uint64_t file_bytes = kBmp24HeaderBytes + image_bytes;
  constexpr std::uint32_t kPixelsPerMetre = 3780;  // 96 dpi
  out[0] = 'B';
  out[1] = 'M';
  // Size fields saturate for files beyond 4 GiB; readers take the size from the dimensions.
  put32(2, static_cast<std::uint32_t>(std::min<std::uint64_t>(file_bytes, UINT32_MAX)));
  put32(6, 0);
  put32(10, kBmp24HeaderBytes);
  put32(14, 40);
  put32(18, static_cast<std::uint32_t>(width));
  // A positive height declares the rows bottom-up, so the caller must store the picture's last row
  // first.
  put32(22, static_cast<std::uint32_t>(height));
  put16(26, 1);
  put16(28, 24);
  put32(30, kBiRgb);
  put32(34, static_cast<std::uint32_t>(std::min<std::uint64_t>(image_bytes, UINT32_MAX)));
  put32(38, kPixelsPerMetre);
  put32(42, kPixelsPerMetre);
  put32(46, 0);
  put32(50, 0);
}

}  // namespace orvex
