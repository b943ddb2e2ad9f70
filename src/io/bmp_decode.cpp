/*
 * Converts the pixel array of a bitmap, whose headers have already been turned into facts, to rows
 * of 24-bit blue, green, red. One dispatcher picks the decoder for the coding, and each decoder
 * walks the rows in file order. A shared sink turns a stored row into its place in the output,
 * looks colour indices up in the palette and raises the errors. The uncompressed decoders rely on
 * the header checks having compared the data size with the row stride, while the run-length
 * decoder checks its bounds as it reads.
 */
#include "io/bmp_decode.h"

#include <algorithm>

#include "io/load_error.h"

namespace orvex {
namespace {

// Holds references to the facts and the file name, so both must outlive the sink; the decoders use
// it only within one DecodeBmpPixels call.
class PixelSink {
 public:
  PixelSink(const BmpHeaderFacts& facts, const std::string& file_name, BgrRaster out)
      : facts_(facts), file_name_(file_name), out_(out) {}

  // Row `stored_row` in file order; the first stored row is the bottom one unless the
  // bitmap is top-down.
  std::uint8_t* StoredRow(std::size_t stored_row) const {
    return out_.pixels + ImageRow(stored_row) * out_.bytes_per_line;
  }

  std::size_t ImageRow(std::size_t stored_row) const {
    // In a bottom-up picture of 10 rows, stored row 0 is image row 9 and stored row 9 is image row
    // 0.
    return facts_.top_down ? stored_row : static_cast<std::size_t>(facts_.height) - 1 - stored_row;
  }

  void PutIndex(std::uint8_t* row, std::size_t x, unsigned index, std::size_t stored_row) const {
    // A palette may hold fewer colours than the depth can address, so the index is checked for
    // each pixel. The message gives the row as seen in the picture, not as stored.
    if (index >= facts_.palette.size())
      throw LoadError(file_name_, "pixel (" + std::to_string(x) + ", " +
                                         std::to_string(ImageRow(stored_row)) + ") uses colour " +
                                         std::to_string(index) + " of a palette of " +
                                         std::to_string(facts_.palette.size()));
    std::copy_n(facts_.palette[index].data(), 3, row + 3 * x);
  }

  [[noreturn]] void Refuse(const std::string& what) const { throw LoadError(file_name_, what); }

 private:
  const BmpHeaderFacts& facts_;
  const std::string& file_name_;
  BgrRaster out_;
};

// Stretches a channel of any width to 0..255 with rounding. For 5 bits `top` is 31, so 31 becomes
// 255 and 16 becomes (4080 + 15) / 31 = 132. The 64-bit arithmetic keeps `value * 255` from
// overflowing for wide masks. ChannelMask refuses empty masks, so `top` is not zero.
std::uint8_t ScaleToByte(std::uint32_t pixel, const BmpChannelMask& m) {
  const std::uint64_t value = (pixel & m.mask) >> m.shift;
  const std::uint64_t top = (std::uint64_t{1} << m.bits) - 1;
  return static_cast<std::uint8_t>((value * 255 + top / 2) / top);
}

// Needs facts.row_stride, which the header checks set for uncompressed codings but not for
// run-length ones.
const std::uint8_t* StoredPixels(std::span<const std::uint8_t> data, const BmpHeaderFacts& facts,
                                 std::size_t stored_row) {
  return data.data() + stored_row * facts.row_stride;
}

// Copies the pixels without the row padding, because the file may end before the padding of its
// last row.
void DecodeBgr24(std::span<const std::uint8_t> data, const BmpHeaderFacts& facts, const PixelSink& sink) {
  for (std::size_t r = 0; r < static_cast<std::size_t>(facts.height); ++r)
    std::copy_n(StoredPixels(data, facts, r), 3 * static_cast<std::size_t>(facts.width), sink.StoredRow(r));
}

void DecodeIndexed(std::span<const std::uint8_t> data, const BmpHeaderFacts& facts, const PixelSink& sink) {
  const int bpp = facts.bits_per_pixel;
  const std::size_t per_byte = static_cast<std::size_t>(8 / bpp);
  const unsigned low_bits = (1u << bpp) - 1;
  for (std::size_t r = 0; r < static_cast<std::size_t>(facts.height); ++r) {
    const std::uint8_t* src = StoredPixels(data, facts, r);
    std::uint8_t* dst = sink.StoredRow(r);
    for (std::size_t x = 0; x < static_cast<std::size_t>(facts.width); ++x) {
      const int slot = static_cast<int>(x % per_byte);
      // The leftmost pixel sits in the highest bits of a byte. At 1 bit per pixel, x = 10 is slot
      // 2 of byte 1 and is shifted down by 5; at 4 bits, slot 0 is shifted by 4 and slot 1 by 0.
      const unsigned index = (src[x / per_byte] >> (8 - bpp * (slot + 1))) & low_bits;
      sink.PutIndex(dst, x, index, r);
    }
  }
}

void DecodeMasked(std::span<const std::uint8_t> data, const BmpHeaderFacts& facts, const PixelSink& sink) {
  const std::size_t pixel_bytes = static_cast<std::size_t>(facts.bits_per_pixel / 8);
  for (std::size_t r = 0; r < static_cast<std::size_t>(facts.height); ++r) {
    const std::uint8_t* src = StoredPixels(data, facts, r);
    std::uint8_t* dst = sink.StoredRow(r);
    for (std::size_t x = 0; x < static_cast<std::size_t>(facts.width); ++x, src += pixel_bytes, dst += 3) {
      std::uint32_t pixel = 0;
      // Builds the pixel from little-endian bytes, whatever the machine's own byte order.
      for (std::size_t i = 0; i < pixel_bytes; ++i) pixel |= std::uint32_t{src[i]} << (8 * i);
      // The masks are stored blue, green, red, the same order as the output bytes.
      for (int c = 0; c < 3; ++c) dst[c] = ScaleToByte(pixel, facts.masks[c]);
    }
  }
}

// Run-length codes come in pairs: (n > 0, v) repeats v for n pixels; (0, 0) ends a row,
// (0, 1) ends the bitmap, (0, 2, dx, dy) jumps ahead leaving pixels undefined, and
// (0, n >= 3) is followed by n literal pixels padded to an even number of bytes.
void DecodeRunLength(std::span<const std::uint8_t> data, const BmpHeaderFacts& facts,
                     const PixelSink& sink) {
  const bool four_bit = facts.coding == BmpPixelCoding::Rle4;
  const auto width = static_cast<std::size_t>(facts.width);
  const auto height = static_cast<std::size_t>(facts.height);
  std::size_t at = 0;
  // `row` counts stored rows. `x` stays within 0..width, since it grows only after a check against
  // the width; `width - x` in `place` therefore cannot wrap.
  std::size_t row = 0, x = 0;

  // Hands out the next `count` bytes and moves past them. `at` never exceeds the data size, so the
  // subtraction cannot wrap.
  const auto take = [&](std::size_t count) {
    if (data.size() - at < count)
      sink.Refuse("the compressed pixel data end before the end-of-bitmap code");
    const std::uint8_t* bytes = data.data() + at;
    at += count;
    return bytes;
  };
  // Checks that `count` pixels fit in the current row before any is written, and returns the row's
  // start, to which callers add `x`. The row is tested first, as StoredRow has no place for a row
  // past the last.
  const auto place = [&](std::size_t count) {
    if (row >= height)
      sink.Refuse("the compressed pixel data continue past the last row");
    if (count > width - x)
      sink.Refuse("a run of " + std::to_string(count) + " pixels at column " + std::to_string(x) +
                  " of row " + std::to_string(sink.ImageRow(row)) + " overruns the width of " +
                  std::to_string(width));
    return sink.StoredRow(row);
  };

  for (;;) {
    if (at == data.size() && row >= height) return;  // every row ended; the final code is optional
    const std::uint8_t* code = take(2);
    if (code[0] > 0) {
      const std::size_t count = code[0];
      std::uint8_t* dst = place(count);
      for (std::size_t i = 0; i < count; ++i) {
        // A 4-bit run alternates between the two halves of its byte, high half first: count 5 with
        // 0x3A gives 3, 10, 3, 10, 3.
        const unsigned index = four_bit ? (i % 2 == 0 ? code[1] >> 4 : code[1] & 0x0F) : code[1];
        sink.PutIndex(dst, x + i, index, row);
      }
      x += count;
      continue;
    }
    switch (code[1]) {
      case 0:
        ++row;
        x = 0;
        break;
      case 1:
        return;
      case 2: {
        const std::uint8_t* delta = take(2);
        x += delta[0];
        row += delta[1];
        // Landing exactly on the right edge or just past the last row is allowed, since a row or
        // bitmap end may follow; pixels placed there are refused by `place`.
        if (x > width || row > height)
          sink.Refuse("a jump in the compressed pixel data leads outside the " + std::to_string(width) +
                      " x " + std::to_string(height) + " picture");
        break;
      }
      default: {
        const std::size_t count = code[1];
        const std::size_t bytes = four_bit ? (count + 1) / 2 : count;
        // The padding byte is taken along with the literals, so that the next code starts in the
        // right place. Five 4-bit pixels fill 3 bytes and take 4.
        const std::uint8_t* literal = take(bytes + bytes % 2);
        std::uint8_t* dst = place(count);
        for (std::size_t i = 0; i < count; ++i) {
          const unsigned index =
              four_bit ? (i % 2 == 0 ? literal[i / 2] >> 4 : literal[i / 2] & 0x0F) : literal[i];
          sink.PutIndex(dst, x + i, index, row);
        }
        x += count;
        break;
      }
    }
  }
}

}  // namespace

void DecodeBmpPixels(std::span<const std::uint8_t> data, const BmpHeaderFacts& facts,
                     const std::string& file_name, BgrRaster out) {
  const PixelSink sink(facts, file_name, out);
  switch (facts.coding) {
    case BmpPixelCoding::Bgr24: return DecodeBgr24(data, facts, sink);
    case BmpPixelCoding::Indexed: return DecodeIndexed(data, facts, sink);
    case BmpPixelCoding::Masked: return DecodeMasked(data, facts, sink);
    case BmpPixelCoding::Rle8:
    case BmpPixelCoding::Rle4: return DecodeRunLength(data, facts, sink);
  }
}

}  // namespace orvex
