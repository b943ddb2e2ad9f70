/*
 * Checks the bitmap decoder against files assembled in memory, most of them malformed. A layout
 * with one or two fields changed goes through Build to become bytes, and RefusalOf decodes those
 * and hands back the error text, which the refusal tests compare with an expected prefix and
 * fault. Two tests also measure address-space growth, so that a size claimed by a header or a long
 * file tail cannot cost memory unnoticed. The last tests decode valid files and compare pixel
 * bytes, covering row order, field scaling and run-length codes.
 */
#include <array>
#include <filesystem>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fault_harness.h"
#include "io/bmp_file.h"
#include "io/picture.h"
#include "io/picture_file.h"
#include "test_images.h"
#include "support/error.h"

namespace orvex {
namespace {

// A bitmap file put together field by field, so that each case can break one rule.
struct BmpLayout {
  std::uint32_t info_size = 40;
  std::int32_t width = 2;
  std::int32_t height = 2;
  std::uint16_t bits = 24;
  std::uint32_t compression = 0;
  // Written to the header as it stands, independently of the length of `palette`, so the two can
  // disagree on purpose.
  std::uint32_t colours_used = 0;
  std::vector<std::uint32_t> masks{};  // after the info header
  std::vector<std::array<std::uint8_t, 3>> palette{};
  // Fits the default picture: a row of 2 pixels takes 6 bytes, padded to 8, and there are 2 rows.
  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(16, 0);
  std::optional<std::uint32_t> pixel_offset{};
};

// Serialises the layout without validating it, since most callers want a broken file. An info_size
// of 12 selects the core header, with 16-bit dimensions and 3-byte palette entries; any other
// value gets the 40-byte field sequence and 4-byte entries.
std::vector<std::uint8_t> Build(const BmpLayout& s) {
  std::vector<std::uint8_t> out;
  // Appends the low `bytes` bytes of v, least significant first, as bitmap fields are
  // little-endian.
  const auto put = [&out](std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  const bool core = s.info_size == 12;
  const std::size_t palette_bytes = s.palette.size() * (core ? 3 : 4);
  // Where the pixels really start: 54 for the defaults, 66 with three masks, 62 with a two-colour
  // palette. A pixel_offset in the layout changes only the field written, not this position.
  const std::size_t offset = 14 + s.info_size + 4 * s.masks.size() + palette_bytes;
  const std::size_t size = offset + s.pixels.size();
  put('B', 1);
  put('M', 1);
  put(size, 4);
  put(0, 4);
  put(s.pixel_offset.value_or(static_cast<std::uint32_t>(offset)), 4);
  put(s.info_size, 4);
  if (core) {
    put(static_cast<std::uint16_t>(s.width), 2);
    put(static_cast<std::uint16_t>(s.height), 2);
    put(1, 2);
    put(s.bits, 2);
  } else {
    put(static_cast<std::uint32_t>(s.width), 4);
    // A negative height survives the cast as two's complement: -2 is stored as 0xFFFFFFFE, which
    // marks a top-down bitmap.
    put(static_cast<std::uint32_t>(s.height), 4);
    put(1, 2);
    put(s.bits, 2);
    put(s.compression, 4);
    for (int field = 0; field < 3; ++field) put(0, 4);  // image size, resolutions
    put(s.colours_used, 4);
    put(0, 4);
    // The fields above fill exactly 14 + 40 bytes, so this adds nothing for a 40-byte header and
    // zero-fills the remainder of a longer one. A non-core info_size below 40 would cut fields
    // off.
    out.resize(14 + s.info_size, 0);
  }
  for (std::uint32_t m : s.masks) put(m, 4);
  for (const auto& entry : s.palette) {
    out.insert(out.end(), entry.begin(), entry.end());
    if (!core) out.push_back(0);
  }
  out.insert(out.end(), s.pixels.begin(), s.pixels.end());
  return out;
}

constexpr std::uint32_t kRle8 = 1, kRle4 = 2, kBitfields = 3, kJpeg = 4;
const std::vector<std::array<std::uint8_t, 3>> kTwoColours = {{{10, 20, 30}}, {{40, 50, 60}}};

// Catches Error alone; another exception type escapes and fails the calling test.
std::string RefusalOf(const std::vector<std::uint8_t>& file) {
  try {
    DecodeBmp(file, "case.bmp");
  } catch (const Error& e) {
    return e.what();
  }
  // Lacks the "Cannot load" prefix, so a file that loads by mistake fails the callers' checks and
  // shows up in their output.
  return "(loaded)";
}

struct Refusal {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits or
  // underscores.
  const char* name;
  BmpLayout layout;
  const char* fault;
};

void PrintTo(const Refusal& r, std::ostream* out) { *out << r.name; }

class RefusedHeader : public ::testing::TestWithParam<Refusal> {};

TEST_P(RefusedHeader, NamesTheFileAndTheFault) {
  const std::string message = RefusalOf(Build(GetParam().layout));
  // With a start position of 0, rfind can match only at the beginning, so this tests for a prefix.
  EXPECT_EQ(message.rfind("Cannot load \"case.bmp\": ", 0), 0u) << message;
  EXPECT_NE(message.find(GetParam().fault), std::string::npos) << message;
}

BmpLayout Masked16(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
  return {.bits = 16, .compression = kBitfields, .masks = {red, green, blue}};
}

BmpLayout Rle8(std::vector<std::uint8_t> codes) {
  return {.bits = 8, .compression = kRle8, .colours_used = 2, .palette = kTwoColours, .pixels = std::move(codes)};
}

// Each case should reach its own fault first. MaskWithAGap takes bit 0 for red, so its blue mask
// is 0x001E to avoid an overlap, whereas 0x7C00 and 0x07E0 do share bit 10. RleLiteralCutShort
// announces 4 literal pixels and supplies 2. In RleRowsBeyondTheLast, two end-of-row codes use up
// both rows before another run starts. In IndexBeyondPalette, 0x80 sets the leftmost pixel to
// index 1.
INSTANTIATE_TEST_SUITE_P(
    Rules, RefusedHeader,
    ::testing::Values(
        Refusal{"ZeroRows", {.height = 0}, "no rows"},
        Refusal{"ZeroColumns", {.width = 0}, "no columns"},
        Refusal{"OverlappingMasks", Masked16(0x7C00, 0x07E0, 0x001F), "overlap"},
        Refusal{"MaskWithAGap", Masked16(0x7C01, 0x03E0, 0x001E), "red bit mask is not one run"},
        Refusal{"MaskWiderThanThePixel", Masked16(0x1F0000, 0x03E0, 0x001F), "reaches beyond the 16 bits"},
        Refusal{"EmptyMask", Masked16(0x7C00, 0, 0x001F), "green bit mask is empty"},
        Refusal{"MasksOn24Bits", {.compression = kBitfields, .masks = {0xFF0000, 0xFF00, 0xFF}}, "bit-field masks with 24"},
        Refusal{"Rle8On4Bits", {.bits = 4, .compression = kRle8, .palette = kTwoColours}, "RLE8 with 4 bits"},
        Refusal{"Rle4TopDown", {.height = -2, .bits = 4, .compression = kRle4, .palette = kTwoColours}, "top-down"},
        Refusal{"RleEndsInsideARow", Rle8({2, 0, 0, 0, 2, 1}), "end before the end-of-bitmap code"},
        Refusal{"RleLiteralCutShort", Rle8({0, 0, 0, 4, 1, 0}), "end before the end-of-bitmap code"},
        Refusal{"RleRunOverrunsTheRow", Rle8({3, 1, 0, 1}), "overruns the width of 2"},
        Refusal{"RleRowsBeyondTheLast", Rle8({0, 0, 0, 0, 1, 1, 0, 1}), "past the last row"},
        Refusal{"RleIndexBeyondPalette", Rle8({2, 7, 0, 1}), "uses colour 7 of a palette of 2"},
        Refusal{"IndexBeyondPalette", {.width = 1, .height = 1, .bits = 1, .colours_used = 1,
                                       .palette = {{{1, 2, 3}}}, .pixels = {0x80, 0, 0, 0}},
                "uses colour 1 of a palette of 1"},
        Refusal{"PaletteMissing", {.bits = 8, .pixels = std::vector<std::uint8_t>(8, 0)}, "palette is missing"},
        Refusal{"OffsetInsideTheHeaders", {.pixel_offset = 40}, "inside the headers"},
        Refusal{"EmbeddedJpeg", {.compression = kJpeg}, "embedded JPEG"},
        Refusal{"ShortPixelArray", {.pixels = std::vector<std::uint8_t>(10, 0)}, "truncated"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return info.param.name; });

// Files too short to hold a header, down to none at all (whose bytes have no address).
TEST(ShortFile, IsRefusedAsNoBitmap) {
  const std::vector<std::uint8_t> whole = Build({});
  // The cuts leave nothing, half the signature, the signature alone, one byte less than the
  // 14-byte file header, and an info header broken off partway.
  for (const std::size_t length : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{13},
                                   std::size_t{30}}) {
    const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
    const std::string message = RefusalOf(cut);
    EXPECT_EQ(message.rfind("Cannot load \"case.bmp\": ", 0), 0u) << length << ": " << message;
  }
}

// Headers that would need gigabytes, in every coding, each in a file of a few bytes.
TEST(HugeHeader, IsRefusedBeforeAnythingIsAllocated) {
  // 100000 x 100000 is 10^10 pixels, more than 32 bits can count. The RLE8 case holds just the
  // end-of-bitmap code, a complete stream, so it has to be refused for its dimensions and not for
  // missing codes.
  const BmpLayout cases[] = {
      {.width = 20000, .height = 20000},  // 1.2 GB: an allocation that would succeed
      {.width = 100000, .height = 100000},
      {.width = 100000, .height = -100000, .bits = 1, .palette = kTwoColours},
      {.width = 100000, .height = 100000, .bits = 8, .compression = kRle8, .palette = kTwoColours,
       .pixels = {0, 1}},
      {.width = 100000, .height = 100000, .bits = 32, .compression = kBitfields,
       .masks = {0xFF0000, 0xFF00, 0xFF}},
      {.info_size = 12, .width = 65535, .height = 65535},
      {.width = 1, .height = -(1 << 21)},
  };
  for (const BmpLayout& layout : cases) {
    std::string message;
    // Build runs inside the measurement too, but its files are tiny beside the 16 MB limit.
    const std::uint64_t growth = testing::AddressSpaceGrowth([&] { message = RefusalOf(Build(layout)); });
    EXPECT_NE(message.find("Cannot load"), std::string::npos) << layout.width << " x " << layout.height;
    EXPECT_LT(growth, 16u << 20) << layout.width << " x " << layout.height;
  }
}

// A small picture with a tail of gigabytes (a sparse file, taking no room on the disk):
// only what the headers say the pixels need is read, in every coding.
TEST(HugeTail, IsNeverRead) {
  const std::vector<std::uint8_t> pixels = [] {
    // A row of 64 pixels takes 192 bytes, already a multiple of 4, so no padding is needed.
    std::vector<std::uint8_t> bytes(64 * 48 * 3);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
    return bytes;
  }();
  // The run-length case fills one row with a run of 64 and then ends the bitmap, leaving the other
  // 47 rows unwritten.
  const BmpLayout cases[] = {
      {.width = 64, .height = 48, .pixels = pixels},
      {.width = 64, .height = 48, .bits = 8, .compression = kRle8, .palette = kTwoColours,
       .pixels = {64, 1, 0, 0, 0, 1}},
  };
  for (const BmpLayout& layout : cases) {
    testing::TempDir dir;
    const auto path = dir / "tail.bmp";
    testing::WriteFile(path, Build(layout));
    // The 64-bit operand matters: 3 << 30 does not fit in an int. The test loads by path because
    // the tail exists only on disk.
    std::filesystem::resize_file(path, std::uint64_t{3} << 30);
    int width = 0;
    const std::uint64_t growth =
        testing::AddressSpaceGrowth([&] { width = LoadPicture(path.string()).width(); });
    EXPECT_EQ(width, 64);
    EXPECT_LT(growth, 16u << 20) << "compression " << layout.compression;
  }
}

// Read as a signed 16-bit number, 40000 would be -25536, that is, a top-down picture of 25536
// rows.
TEST(CoreHeader, HeightAbove32767IsAnUnsignedBottomUpHeight) {
  BmpLayout layout{.info_size = 12, .width = 1, .height = 40000};
  layout.pixels.assign(40000 * 4, 0);
  layout.pixels[0] = 1;  // the first stored row is the bottom one
  // Each row is one 3-byte pixel padded to 4 bytes, so this is the first byte of the last stored
  // row, the top one.
  layout.pixels[layout.pixels.size() - 4] = 9;
  const Picture picture = DecodeBmp(Build(layout), "tall.bmp");
  ASSERT_EQ(picture.height(), 40000);
  EXPECT_EQ(picture.row(39999)[0], 1);
  EXPECT_EQ(picture.row(0)[0], 9);
}

// Scaling is value * 255 / 31, rounded: 1 gives 8.2, so 8, and 16 gives 131.6, so 132. Shifting
// left by 3 would give 128 for 16 and 248 for 31. The last two bytes pad the 6-byte row to 8.
TEST(MaskedPixels, FieldsScaleToTheFullByteRange) {
  BmpLayout layout{.width = 3, .height = 1, .bits = 16};  // 5-5-5 by default
  layout.pixels = {0xFF, 0x7F, 0x21, 0x04, 0x10, 0x42, 0, 0};  // 31,31,31 / 1,1,1 / 16,16,16
  const Picture picture = DecodeBmp(Build(layout), "masked.bmp");
  const std::uint8_t* row = picture.row(0);
  EXPECT_EQ(std::vector<int>(row, row + 9), (std::vector<int>{255, 255, 255, 8, 8, 8, 132, 132, 132}));
}

// The codes read: one pixel of colour 1, a jump of 1 right and 0 up, end of row, two pixels of
// colour 0, end of row. The data stops there without the 0, 1 code, which is accepted because both
// rows are closed. The jumped pixel must be 0, 0, 0 and not palette entry 0, which is 10, 20, 30.
TEST(RunLengthPixels, RowsEndedWithoutTheFinalCodeLoadAndSkippedPixelsAreBlack) {
  // Row 0 (bottom): colour 1 then a jump over the rest; row 1: colour 0 twice.
  const Picture picture = DecodeBmp(Build(Rle8({1, 1, 0, 2, 1, 0, 0, 0, 2, 0, 0, 0})), "rle.bmp");
  const std::uint8_t* top = picture.row(0);
  const std::uint8_t* bottom = picture.row(1);
  EXPECT_EQ(std::vector<int>(top, top + 6), (std::vector<int>{10, 20, 30, 10, 20, 30}));
  EXPECT_EQ(std::vector<int>(bottom, bottom + 6), (std::vector<int>{40, 50, 60, 0, 0, 0}));
}

}  // namespace
}  // namespace orvex
