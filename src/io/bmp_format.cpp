/*
 * Turns the head of a bitmap file into checked facts for the pixel decoder, and writes the headers
 * of 24-bit bitmaps. Probing reads the raw fields first, then judges dimensions, coding, channel
 * masks, offsets, palette and data size in that order, each step relying on what earlier ones put
 * into the raw headers or the facts. The first fault found ends the probe with an error that names
 * the file. Sizes are compared in 64 bits against the real file size, so nothing is sized from a
 * header field before it has been checked.
 */
#include "io/bmp_format.h"

#include <algorithm>
#include <bit>
#include <limits>

#include "io/load_error.h"

namespace orvex {
namespace {

constexpr std::size_t kFileHeaderBytes = 14;
constexpr std::size_t kCoreInfoBytes = 12;
constexpr std::size_t kV3InfoBytes = 40;
// The masks start at byte 54 in both layouts: right after a 40-byte info header, or as the first
// fields a longer Windows header adds to it.
constexpr std::size_t kMasksOffset = kFileHeaderBytes + kV3InfoBytes;
constexpr std::uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3, kBiJpeg = 4,
                        kBiPng = 5, kBiAlphaBitfields = 6;
// OS/2 2.x headers give codes 3 and 4 meanings of their own.
constexpr std::uint32_t kOs2Huffman1D = 3, kOs2Rle24 = 4;
// Two bytes of run-length code cover at most 255 pixels, so a file claiming more pixels
// than this per byte of compressed data is asking for memory it cannot fill.
constexpr std::uint64_t kMaxRlePixelsPerByte = 128;
// 1048576 pixels on a side. With this limit width times height stays within 2^40, so the 64-bit
// size sums further down cannot overflow.
constexpr std::int64_t kMaxSide = 1 << 20;
// No encoder spends more than a literal run of one pixel (two bytes, and two of padding)
// per pixel and an end-of-line code per row, so more compressed data than that is never
// read: a header cannot make the loader read a file's whole tail.
constexpr std::uint64_t kMaxRleBytesPerPixel = 4;
constexpr std::uint64_t kMaxRleBytesPerRow = 4;

// The kind decides where the fields lie, how many bytes a palette entry takes and what compression
// codes 3 and 4 mean.
enum class InfoKind { Core, Os2, Windows };

// The header fields as stored; fields beyond a short OS/2 header read as 0.
struct RawHeaders {
  InfoKind kind = InfoKind::Windows;
  std::uint32_t file_size = 0;
  std::uint32_t pixel_offset = 0;
  std::uint32_t info_size = 0;
  std::int64_t width = 0;
  // Wider than the 32 bits stored, so that a negative height can be negated without overflow. A
  // negative value means the rows are stored top-down.
  std::int64_t height = 0;
  int planes = 0;
  int bits_per_pixel = 0;
  std::uint32_t compression = kBiRgb;
  std::uint32_t image_size = 0;
  std::uint32_t colours_used = 0;
  std::uint32_t x_pixels_per_metre = 0;
  std::uint32_t y_pixels_per_metre = 0;
};

// Reads little-endian. These readers do not check bounds; callers must have made sure that the
// bytes are there. Each byte is widened before its shift, so the top one does not land in a sign
// bit.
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

std::string Str(std::uint64_t v) { return std::to_string(v); }

// The exact Windows sizes are matched first, because 40, 52 and 56 also lie in the OS/2 range of
// 16 to 64. A size of 64 thus counts as OS/2, and one of 13 is refused.
InfoKind KindOfInfoHeader(std::uint32_t info_size, const std::string& file_name) {
  switch (info_size) {
    case kCoreInfoBytes: return InfoKind::Core;
    case kV3InfoBytes: case 52: case 56: case 108: case 124: return InfoKind::Windows;
    default:
      // OS/2 2.x lets a writer cut its 64-byte header anywhere after the first 16 bytes.
      if (info_size >= 16 && info_size <= 64) return InfoKind::Os2;
      throw LoadError(file_name, "unsupported bitmap info header of " + Str(info_size) + " bytes");
  }
}

RawHeaders ReadHeaders(std::span<const std::uint8_t> file, std::uint64_t file_size,
                       const std::string& file_name) {
  if (file_size == 0) throw LoadError(file_name, "the file is empty");
  if (file.size() < 2 || file[0] != 'B' || file[1] != 'M')
    throw LoadError(file_name, "not a Windows bitmap (the file does not start with \"BM\")");
  // Eighteen bytes are the least that reach the end of the info size field, which must be read
  // before the rest of the header can be measured.
  if (file.size() < kFileHeaderBytes + 4)
    throw LoadError(file_name, "the file is too short to hold bitmap headers (" +
                                      Str(file.size()) + " bytes)");
  RawHeaders h;
  h.file_size = U32(file, 2);
  h.pixel_offset = U32(file, 10);
  h.info_size = U32(file, 14);
  h.kind = KindOfInfoHeader(h.info_size, file_name);
  // From here on every field inside the declared info header can be read. The size is at most 124
  // at this point, so the sum is small.
  if (file.size() < kFileHeaderBytes + h.info_size)
    throw LoadError(file_name, "the file ends inside its info header");
  // The 12-byte header stores its dimensions as unsigned 16-bit numbers, so such a bitmap cannot
  // be top-down. The fields it lacks keep their defaults: no compression and no stated colour
  // count.
  if (h.kind == InfoKind::Core) {
    h.width = U16(file, 18);
    h.height = U16(file, 20);
    h.planes = U16(file, 22);
    h.bits_per_pixel = U16(file, 24);
    return h;
  }
  h.width = I32(file, 18);
  h.height = I32(file, 22);
  h.planes = U16(file, 26);
  h.bits_per_pixel = U16(file, 28);
  // An OS/2 header may stop after 16 bytes, so each later field is read only when the header
  // reaches its end. Compression at offset 30 ends at byte 34, which is 14 + 20; the colour count
  // at 46 ends at byte 50, which is 14 + 36.
  if (h.info_size >= 20) h.compression = U32(file, 30);
  if (h.info_size >= 24) h.image_size = U32(file, 34);
  if (h.info_size >= 36) h.colours_used = U32(file, 46);
  // OS/2 headers may count in other units; a Windows header counts pixels a metre.
  if (h.kind == InfoKind::Windows) {
    h.x_pixels_per_metre = U32(file, 38);
    h.y_pixels_per_metre = U32(file, 42);
  }
  return h;
}

// Runs before the other checks, as they use the size, direction and depth it stores. A header
// height of -480 becomes 480 rows with `top_down` set. The depth is only copied here; CodingOf
// judges it.
void CheckGeometry(const RawHeaders& h, BmpHeaderFacts& facts, const std::string& file_name) {
  if (h.width == 0) throw LoadError(file_name, "the bitmap has no columns (width 0 in the header)");
  if (h.width < 0) throw LoadError(file_name, "the width in the header is " + std::to_string(h.width));
  if (h.height == 0) throw LoadError(file_name, "the bitmap has no rows (height 0 in the header)");
  // This one value has no positive counterpart in 32 bits.
  if (h.height == std::numeric_limits<std::int32_t>::min())
    throw LoadError(file_name, "the height in the header is out of range");
  const std::int64_t height = h.height < 0 ? -h.height : h.height;
  if (h.width > kMaxSide || height > kMaxSide)
    throw LoadError(file_name, "the header claims " + std::to_string(h.width) + " x " +
                                      std::to_string(height) + " pixels, more than " +
                                      std::to_string(kMaxSide) + " on a side");
  if (h.planes != 1)
    throw LoadError(file_name, "the header gives " + std::to_string(h.planes) +
                                      " colour planes instead of 1");
  // Both sides are at most kMaxSide by now, so the casts to int lose nothing.
  facts.width = static_cast<int>(h.width);
  facts.height = static_cast<int>(height);
  facts.top_down = h.height < 0;
  facts.bits_per_pixel = h.bits_per_pixel;
}

// Being [[noreturn]], it also ends the uncompressed case in CodingOf, which would otherwise run on
// into the run-length cases.
[[noreturn]] void RefuseDepth(int bits_per_pixel, const std::string& file_name) {
  throw LoadError(file_name, "unsupported depth of " + std::to_string(bits_per_pixel) +
                                    " bits per pixel (1, 2, 4, 8, 16, 24 and 32 can be loaded)");
}

// Chooses the decoder and refuses combinations of depth and compression that none of them handles.
// `facts` must already hold the depth and the row direction.
BmpPixelCoding CodingOf(const RawHeaders& h, const BmpHeaderFacts& facts, const std::string& file_name) {
  const int bpp = facts.bits_per_pixel;
  // The OS/2 meanings are dealt with before the switch, which reads codes 3 and 4 as Windows bit
  // fields and JPEG.
  if (h.kind == InfoKind::Os2 && h.compression == kOs2Huffman1D)
    throw LoadError(file_name, "OS/2 Huffman-coded bitmaps are not supported; save it as a 24-bit bitmap");
  if (h.kind == InfoKind::Os2 && h.compression == kOs2Rle24)
    throw LoadError(file_name, "OS/2 RLE24-coded bitmaps are not supported; save it as a 24-bit bitmap");
  if (h.kind == InfoKind::Os2 && h.compression > kBiRle4)
    throw LoadError(file_name, "unknown OS/2 compression method " + Str(h.compression));
  switch (h.compression) {
    case kBiRgb:
      if (bpp == 1 || bpp == 2 || bpp == 4 || bpp == 8) return BmpPixelCoding::Indexed;
      if (bpp == 24) return BmpPixelCoding::Bgr24;
      // Uncompressed 16 and 32-bit pixels share the decoder of the bit-field bitmaps; ReadMasks
      // supplies the fixed masks for them.
      if (bpp == 16 || bpp == 32) return BmpPixelCoding::Masked;
      RefuseDepth(bpp, file_name);
    case kBiRle8:
    case kBiRle4: {
      // The compression code implies a depth, and the header's own depth has to agree with it:
      // RLE8 with 4 bits per pixel is refused.
      const int coded_bpp = h.compression == kBiRle8 ? 8 : 4;
      if (bpp != coded_bpp)
        throw LoadError(file_name, "run-length coding " + std::string(coded_bpp == 8 ? "RLE8" : "RLE4") +
                                          " with " + std::to_string(bpp) + " bits per pixel");
      if (facts.top_down)
        throw LoadError(file_name, "a run-length coded bitmap cannot be stored top-down "
                                      "(negative height in the header)");
      return coded_bpp == 8 ? BmpPixelCoding::Rle8 : BmpPixelCoding::Rle4;
    }
    case kBiBitfields:
    case kBiAlphaBitfields:
      if (bpp == 16 || bpp == 32) return BmpPixelCoding::Masked;
      throw LoadError(file_name, "bit-field masks with " + std::to_string(bpp) +
                                        " bits per pixel (only 16 and 32 can carry them)");
    case kBiJpeg:
      throw LoadError(file_name, "the bitmap holds an embedded JPEG image, which is not supported; "
                                    "save it as a 24-bit bitmap");
    case kBiPng:
      throw LoadError(file_name, "the bitmap holds an embedded PNG image, which is not supported; "
                                    "save it as a 24-bit bitmap");
    default:
      throw LoadError(file_name, "unknown compression method " + Str(h.compression));
  }
}

// Splits a mask into the shift and bit count that ScaleToByte uses. 0x03E0 gives shift 5 and 5
// bits.
BmpChannelMask ChannelMask(std::uint32_t mask, const char* channel, int bits_per_pixel,
                           const std::string& file_name) {
  if (mask == 0) throw LoadError(file_name, std::string("the ") + channel + " bit mask is empty");
  // The depth is tested first because shifting a 32-bit value by 32 is undefined.
  if (bits_per_pixel < 32 && (mask >> bits_per_pixel) != 0)
    throw LoadError(file_name, std::string("the ") + channel + " bit mask reaches beyond the " +
                                      std::to_string(bits_per_pixel) + " bits of a pixel");
  BmpChannelMask m;
  m.mask = mask;
  m.shift = std::countr_zero(mask);
  m.bits = std::popcount(mask);
  // For one unbroken run the zeros above, the ones and the zeros below add up to 32: 0x03E0 gives
  // 22 + 5 + 5. A mask with a gap falls short, as 0x0F0F does with 20 + 8 + 0 = 28.
  if (std::countl_zero(mask) + m.bits + m.shift != 32)
    throw LoadError(file_name, std::string("the ") + channel + " bit mask is not one run of bits");
  return m;
}

// Returns the bytes the masks take after a 40-byte header (0 when they are elsewhere).
std::size_t ReadMasks(std::span<const std::uint8_t> head, const RawHeaders& h, BmpHeaderFacts& facts,
                      const std::string& file_name) {
  std::uint32_t red = 0, green = 0, blue = 0;
  std::size_t trailing = 0;
  if (h.compression == kBiRgb) {
    // Without masks in the file, a 16-bit pixel holds 5 bits per channel with the top bit unused,
    // and a 32-bit pixel holds 8 bits per channel with the top byte unused.
    const bool five_bits = facts.bits_per_pixel == 16;
    red = five_bits ? 0x7C00u : 0xFF0000u;
    green = five_bits ? 0x03E0u : 0x00FF00u;
    blue = five_bits ? 0x001Fu : 0x0000FFu;
  } else {
    // Longer headers contain the masks, and the info size already counts them. After a 40-byte
    // header they are extra: three masks of 4 bytes, or four with alpha. The alpha mask is counted
    // but not read.
    if (h.info_size == kV3InfoBytes) trailing = h.compression == kBiAlphaBitfields ? 16 : 12;
    if (head.size() < kMasksOffset + 12)
      throw LoadError(file_name, "the file ends before its bit-field masks");
    red = U32(head, kMasksOffset);
    green = U32(head, kMasksOffset + 4);
    blue = U32(head, kMasksOffset + 8);
  }
  // The file stores red, green, blue; the facts keep blue, green, red to match the output bytes.
  facts.masks = {ChannelMask(blue, "blue", facts.bits_per_pixel, file_name),
                 ChannelMask(green, "green", facts.bits_per_pixel, file_name),
                 ChannelMask(red, "red", facts.bits_per_pixel, file_name)};
  if ((red & green) != 0 || (red & blue) != 0 || (green & blue) != 0)
    throw LoadError(file_name, "the red, green and blue bit masks overlap");
  return trailing;
}

// The palette lies within `head`: at most 256 entries right after the headers.
void ReadPalette(std::span<const std::uint8_t> head, std::uint64_t file_size, const RawHeaders& h,
                 std::size_t palette_start, BmpHeaderFacts& facts, const std::string& file_name) {
  // The short header's entries are blue, green, red; the other kinds add a fourth byte, which is
  // skipped.
  const std::size_t entry_bytes = h.kind == InfoKind::Core ? 3 : 4;
  const std::uint64_t depth_colours = std::uint64_t{1} << facts.bits_per_pixel;
  // The subtraction cannot wrap: the caller has made sure that the headers end at or before the
  // pixel offset, and that this offset lies inside the file.
  if (std::uint64_t{h.colours_used} * entry_bytes > file_size - palette_start)
    throw LoadError(file_name, "the header claims a palette of " + Str(h.colours_used) +
                                      " colours, more than the file holds");
  // A colour count of 0 stands for the full palette of the depth, such as 256 entries at 8 bits.
  const std::uint64_t claimed = h.colours_used != 0 ? h.colours_used : depth_colours;
  // Writers of short palettes say so only through the pixel offset.
  const std::uint64_t room = (facts.pixel_offset - palette_start) / entry_bytes;
  // The smallest limit wins. An 8-bit file with a palette start of 54, a pixel offset of 118 and
  // no colour count has room for 64 / 4 = 16 entries, so 16 are read rather than 256. Pixels that
  // use a higher index are refused during decoding.
  const std::uint64_t count = std::min({claimed, room, depth_colours});
  if (count == 0)
    throw LoadError(file_name, "the palette is missing (the pixel data start right after the headers)");
  facts.palette.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = palette_start + i * entry_bytes;
    facts.palette[i] = {head[at], head[at + 1], head[at + 2]};
  }
}

// Compares the pixel data the dimensions call for with what the file holds after the pixel offset,
// and sets how many bytes are to be read. `pixel_bytes`, the coding and the dimensions must be set
// before.
void CheckPixelData(const RawHeaders& h, BmpHeaderFacts& facts, const std::string& file_name) {
  const std::uint64_t width = static_cast<std::uint64_t>(facts.width);
  const std::uint64_t height = static_cast<std::uint64_t>(facts.height);
  const std::uint64_t available = facts.pixel_bytes;
  // An image size of 0, which uncompressed bitmaps may carry, passes here; the dimensions decide
  // below.
  if (h.image_size > available)
    throw LoadError(file_name, "the file is truncated: its header gives " + Str(h.image_size) +
                                      " bytes of pixel data, the file holds " + Str(available));
  if (facts.coding == BmpPixelCoding::Rle8 || facts.coding == BmpPixelCoding::Rle4) {
    // With 100 bytes of compressed data, up to 12800 pixels are accepted.
    if (width * height > available * kMaxRlePixelsPerByte)
      throw LoadError(file_name, "the header claims " + Str(width) + " x " + Str(height) +
                                        " pixels, more than " + Str(available) +
                                        " bytes of compressed data can describe");
    // For a 10 x 10 picture at most 400 + 40 + 64 = 504 bytes are read, however long the file is.
    // The row stride stays unset, as compressed rows have no fixed length.
    facts.pixel_bytes_used = static_cast<std::size_t>(
        std::min<std::uint64_t>(available, kMaxRleBytesPerPixel * width * height + kMaxRleBytesPerRow * height + 64));
    return;
  }
  const std::uint64_t row_bits = width * static_cast<std::uint64_t>(facts.bits_per_pixel);
  // Rounds a row up to whole 4-byte units. Five pixels of 24 bits are 120 bits, which gives (120 +
  // 31) / 32 = 3 units after the 31 is added and truncated away at 4.
  facts.row_stride = static_cast<std::size_t>((row_bits + 31) / 32 * 4);
  // Writers often leave out the last row's padding; its pixels must be there.
  const std::uint64_t needed = facts.row_stride * (height - 1) + (row_bits + 7) / 8;
  if (needed > available)
    throw LoadError(file_name, "the file is truncated: " + Str(width) + " x " + Str(height) +
                                      " pixels need " + Str(needed) +
                                      " bytes of pixel data, the file holds " + Str(available));
  // Three rows of a 16-byte stride with 15 bytes of pixels need 47 bytes; the 48th is read when
  // the file has it.
  facts.pixel_bytes_used = static_cast<std::size_t>(std::min<std::uint64_t>(available, facts.row_stride * height));
}

}  // namespace

// `head` is the start of the file and `file_size` the size of the whole of it, which may be far
// larger.
BmpHeaderFacts ProbeBmpHeaders(std::span<const std::uint8_t> head, std::uint64_t file_size,
                               const std::string& file_name) {
  const RawHeaders h = ReadHeaders(head, file_size, file_name);
  BmpHeaderFacts facts;
  CheckGeometry(h, facts, file_name);
  facts.coding = CodingOf(h, facts, file_name);

  // Masks that follow the header push the end of the headers back, so they are read before the
  // pixel offset is judged and before the palette is looked for.
  std::size_t headers_end = kFileHeaderBytes + h.info_size;
  if (facts.coding == BmpPixelCoding::Masked) headers_end += ReadMasks(head, h, facts, file_name);
  if (h.pixel_offset >= file_size)
    throw LoadError(file_name, "the pixel data offset " + Str(h.pixel_offset) +
                                      " lies outside the file of " + Str(file_size) + " bytes");
  if (h.pixel_offset < headers_end)
    throw LoadError(file_name, "the pixel data offset " + Str(h.pixel_offset) +
                                      " lies inside the headers, which end at " + Str(headers_end));
  // Only a stated size larger than the file is refused; a smaller one passes, so bytes after the
  // bitmap do no harm.
  if (h.file_size > file_size)
    throw LoadError(file_name, "the file is truncated: its header gives a size of " +
                                      Str(h.file_size) + " bytes, the file has " + Str(file_size));
  // ReadPalette measures its room up to this offset, and CheckPixelData compares against the byte
  // count, so both are set before those calls.
  facts.pixel_offset = h.pixel_offset;
  facts.pixel_bytes = static_cast<std::size_t>(file_size - h.pixel_offset);
  // The resolution is taken over only when both directions are given; otherwise the facts keep
  // their defaults.
  if (h.x_pixels_per_metre != 0 && h.y_pixels_per_metre != 0) {
    facts.x_pixels_per_metre = h.x_pixels_per_metre;
    facts.y_pixels_per_metre = h.y_pixels_per_metre;
  }

  if (facts.coding == BmpPixelCoding::Indexed || facts.coding == BmpPixelCoding::Rle8 ||
      facts.coding == BmpPixelCoding::Rle4)
    ReadPalette(head, file_size, h, headers_end, facts, file_name);
  CheckPixelData(h, facts, file_name);
  return facts;
}

// `out` must have room for kBmp24HeaderBytes bytes. `row_stride` is the distance between rows as
// they will be written, padding included, since the size fields are computed from it.
void WriteBmp24Headers(std::uint8_t* out, int width, int height, std::size_t row_stride,
                       BmpPixelsPerMetre resolution) {
  const auto put32 = [out](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  const auto put16 = [out](std::size_t at, std::uint16_t v) {
    out[at] = static_cast<std::uint8_t>(v);
    out[at + 1] = static_cast<std::uint8_t>(v >> 8);
  };
  // Computed in 64 bits so that the saturation below sees the true size instead of a wrapped one.
  const std::uint64_t image_bytes = row_stride * static_cast<std::uint64_t>(height);
  const std::uint64_t file_bytes = kBmp24HeaderBytes + image_bytes;
  out[0] = 'B';
  out[1] = 'M';
  // Size fields saturate for files beyond 4 GiB; readers take the size from the dimensions.
  put32(2, static_cast<std::uint32_t>(std::min<std::uint64_t>(file_bytes, UINT32_MAX)));
  put32(6, 0);
  put32(10, kBmp24HeaderBytes);
  put32(14, 40);
  put32(18, static_cast<std::uint32_t>(width));
  // A positive height declares the rows bottom-up, which is the order EncodeBmp24 writes them in.
  put32(22, static_cast<std::uint32_t>(height));
  put16(26, 1);
  put16(28, 24);
  put32(30, kBiRgb);
  put32(34, static_cast<std::uint32_t>(std::min<std::uint64_t>(image_bytes, UINT32_MAX)));
  put32(38, resolution.x);
  put32(42, resolution.y);
  put32(46, 0);
  put32(50, 0);
}

}  // namespace orvex
