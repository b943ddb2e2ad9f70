// Reading photos: every format by its content, upright, in sRGB, 8 bits, with their alpha
// set aside; refused when truncated or damaged, and only through the loaders Orvex allows.
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "io/picture_file.h"
#include "photo_fixtures.h"
#include "support/error.h"
#include "test_images.h"

namespace orvex {
namespace {

namespace fs = std::filesystem;
using testing::BlockColour;
using testing::PixelOf;
using vips::VImage;

// The largest difference between the blocks of a BlockImage and the pixels at their
// centres in `picture`, read upright as stored.
int BlockError(const Picture& picture, int blocks_across, int blocks_down) {
  int largest = 0;
  for (int by = 0; by < blocks_down; ++by)
    for (int bx = 0; bx < blocks_across; ++bx) {
      const auto got = PixelOf(picture, 8 * bx + 4, 8 * by + 4);
      const auto want = BlockColour(bx, by);
      for (int c = 0; c < 3; ++c) largest = std::max(largest, std::abs(got[c] - want[c]));
    }
  return largest;
}

struct FormatCase {
  const char* name;
  PictureFormat format;
  int tolerance;  // the format's own loss on flat 8 x 8 blocks
  std::function<vips::VOption*()> options;
};

void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.name; }

class PhotoFormat : public ::testing::TestWithParam<FormatCase> {};

// Named without a hint of what it is: the content decides.
TEST_P(PhotoFormat, IsReadByItsContentAtItsSizeWithItsColours) {
  const FormatCase& c = GetParam();
  testing::TempDir dir;
  const fs::path path = dir / "photo.dat";
  testing::SaveFixture(testing::BlockImage(3, 2), path, c.format, c.options ? c.options() : nullptr);

  PictureReader reader(path.string());
  EXPECT_EQ(reader.format(), c.format);
  EXPECT_EQ(reader.width(), 24);
  EXPECT_EQ(reader.height(), 16);
  EXPECT_FALSE(reader.has_alpha());
  const LoadedPicture loaded = reader.Decode();
  ASSERT_EQ(loaded.picture.width(), 24);
  ASSERT_EQ(loaded.picture.height(), 16);
  EXPECT_LE(BlockError(loaded.picture, 3, 2), c.tolerance);
  EXPECT_EQ(loaded.extras.source_format, c.format);
  EXPECT_TRUE(loaded.extras.alpha.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Formats, PhotoFormat,
    ::testing::Values(
        FormatCase{"Jpeg", PictureFormat::Jpeg, 3, [] { return VImage::option()->set("Q", 95); }},
        FormatCase{"ProgressiveJpeg", PictureFormat::Jpeg, 3,
                   [] { return VImage::option()->set("Q", 95)->set("interlace", true); }},
        FormatCase{"Png", PictureFormat::Png, 0, nullptr},
        FormatCase{"InterlacedPng", PictureFormat::Png, 0, [] { return VImage::option()->set("interlace", true); }},
        FormatCase{"Tiff", PictureFormat::Tiff, 0, nullptr},
        FormatCase{"TiledTiff", PictureFormat::Tiff, 0,
                   [] { return VImage::option()->set("tile", true)->set("tile_width", 16)->set("tile_height", 16); }},
        FormatCase{"LosslessWebp", PictureFormat::Webp, 0, [] { return VImage::option()->set("lossless", true); }},
        FormatCase{"Webp", PictureFormat::Webp, 8, [] { return VImage::option()->set("Q", 95); }},
        FormatCase{"HeifHevc", PictureFormat::Heif, 12, [] { return VImage::option()->set("Q", 95); }},
        FormatCase{"HeifAv1", PictureFormat::Heif, 12,
                   [] { return VImage::option()->set("Q", 95)->set("compression", VIPS_FOREIGN_HEIF_COMPRESSION_AV1); }}),
    [](const auto& info) { return std::string(info.param.name); });

struct OrientationCase {
  const char* name;
  PictureFormat format;
  int orientation;
};

void PrintTo(const OrientationCase& c, std::ostream* out) { *out << c.name; }

class PhotoOrientation : public ::testing::TestWithParam<OrientationCase> {};

// Turned and mirrored as its tag says before anything else sees it: exactly what
// libvips's own turning makes of the same file, pixel for pixel.
TEST_P(PhotoOrientation, IsAppliedBeforeProcessing) {
  const OrientationCase& c = GetParam();
  testing::TempDir dir;
  const fs::path path = dir / "turned";
  VImage stored = testing::BlockImage(4, 2).copy();
  stored.set(VIPS_META_ORIENTATION, c.orientation);
  testing::SaveFixture(testing::WithExif(stored), path, c.format, VImage::option()->set("Q", 100));

  PictureReader reader(path.string());
  const bool exchanged = c.orientation >= 5;
  EXPECT_EQ(reader.width(), exchanged ? 16 : 32);
  EXPECT_EQ(reader.height(), exchanged ? 32 : 16);
  const Picture upright = reader.Decode().picture;
  const VImage oracle = testing::Inspect(path).autorot();
  ASSERT_EQ(upright.width(), oracle.width());
  ASSERT_EQ(upright.height(), oracle.height());
  for (int y = 0; y < upright.height(); ++y)
    for (int x = 0; x < upright.width(); ++x) {
      const auto want = PixelOf(oracle, x, y);
      ASSERT_EQ(PixelOf(upright, x, y), (std::array<int, 3>{want[0], want[1], want[2]})) << x << "," << y;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tags, PhotoOrientation,
    ::testing::Values(OrientationCase{"Jpeg1", PictureFormat::Jpeg, 1}, OrientationCase{"Jpeg2", PictureFormat::Jpeg, 2},
                      OrientationCase{"Jpeg3", PictureFormat::Jpeg, 3}, OrientationCase{"Jpeg4", PictureFormat::Jpeg, 4},
                      OrientationCase{"Jpeg5", PictureFormat::Jpeg, 5}, OrientationCase{"Jpeg6", PictureFormat::Jpeg, 6},
                      OrientationCase{"Jpeg7", PictureFormat::Jpeg, 7}, OrientationCase{"Jpeg8", PictureFormat::Jpeg, 8},
                      OrientationCase{"Tiff6", PictureFormat::Tiff, 6}, OrientationCase{"Png8", PictureFormat::Png, 8},
                      OrientationCase{"Webp5", PictureFormat::Webp, 5}),
    [](const auto& info) { return std::string(info.param.name); });

// What tag 6 means, independently of any library: the camera was turned clockwise, so
// the stored picture's top row is the upright picture's right column.
TEST(PhotoOrientation, APortraitPhotoStaysUpright) {
  testing::TempDir dir;
  VImage stored = testing::BlockImage(4, 2).copy();
  stored.set(VIPS_META_ORIENTATION, 6);
  testing::SaveFixture(stored, dir / "portrait.jpg", PictureFormat::Jpeg, VImage::option()->set("Q", 100));
  const Picture upright = LoadPicture((dir / "portrait.jpg").string());
  ASSERT_EQ(upright.width(), 16);
  ASSERT_EQ(upright.height(), 32);
  for (int bx = 0; bx < 4; ++bx)
    for (int by = 0; by < 2; ++by) {
      const auto got = PixelOf(upright, 16 - 1 - (8 * by + 4), 8 * bx + 4);
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], BlockColour(bx, by)[c], 3) << bx << "," << by;
    }
}

struct ProfileCase {
  const char* name;
  std::vector<std::uint8_t> (*profile)();
  testing::Primaries primaries;
  double (*decode)(double);
};

void PrintTo(const ProfileCase& c, std::ostream* out) { *out << c.name; }

class PhotoProfile : public ::testing::TestWithParam<ProfileCase> {};

// The colours come out in sRGB, as the definitions of the two spaces say they should
// (worked out here without lcms2), and visibly unlike the numbers stored.
TEST_P(PhotoProfile, IsConvertedToSrgb) {
  const ProfileCase& c = GetParam();
  const std::vector<std::array<int, 3>> colours = {{200, 100, 50}, {60, 150, 200}, {128, 128, 128}, {230, 200, 90}};
  std::vector<int> samples;
  for (const auto& colour : colours) samples.insert(samples.end(), colour.begin(), colour.end());
  VImage image = testing::ImageFromSamples(4, 1, 3, samples, false, VIPS_INTERPRETATION_sRGB);
  const std::vector<std::uint8_t> profile = c.profile();
  vips_image_set_blob_copy(image.get_image(), VIPS_META_ICC_NAME, profile.data(), profile.size());
  testing::TempDir dir;
  testing::SaveFixture(image, dir / "tagged.png", PictureFormat::Png);

  const Picture picture = LoadPicture((dir / "tagged.png").string());
  int largest_change = 0;
  for (int x = 0; x < 4; ++x) {
    const std::array<double, 3> want = testing::SrgbOf(colours[x], c.primaries, c.decode);
    const auto got = PixelOf(picture, x, 0);
    for (int ch = 0; ch < 3; ++ch) {
      EXPECT_NEAR(got[ch], want[ch], 2.0) << "colour " << x << " channel " << ch;
      largest_change = std::max(largest_change, std::abs(got[ch] - colours[x][ch]));
    }
  }
  EXPECT_GE(largest_change, 8) << "the profile changed nothing";
}

INSTANTIATE_TEST_SUITE_P(
    Spaces, PhotoProfile,
    ::testing::Values(ProfileCase{"AdobeRgb", testing::AdobeRgbProfile, testing::kAdobeRgb, testing::AdobeRgbDecode},
                      ProfileCase{"DisplayP3", testing::DisplayP3Profile, testing::kDisplayP3, testing::SrgbDecode}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PhotoProfile, AnUntaggedPhotoIsTakenAsSrgbAndKeepsItsNumbers) {
  testing::TempDir dir;
  testing::SaveFixture(testing::BlockImage(3, 2), dir / "plain.png", PictureFormat::Png);
  EXPECT_EQ(BlockError(LoadPicture((dir / "plain.png").string()), 3, 2), 0);
}

// A CMYK JPEG, as print work is stored, without a profile of its own: through the
// standard CMYK profile, paper white is white, cyan is cyan and full black is dark.
TEST(PhotoProfile, ACmykJpegIsConvertedToSrgb) {
  const std::vector<int> samples = {0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 255};
  const VImage cmyk = testing::ImageFromSamples(3, 1, 4, samples, false, VIPS_INTERPRETATION_CMYK);
  testing::TempDir dir;
  testing::SaveFixture(cmyk.zoom(8, 8), dir / "print.jpg", PictureFormat::Jpeg, VImage::option()->set("Q", 100));

  const Picture picture = LoadPicture((dir / "print.jpg").string());
  ASSERT_EQ(picture.width(), 24);
  const auto white = PixelOf(picture, 4, 4);
  const auto cyan = PixelOf(picture, 12, 4);
  const auto black = PixelOf(picture, 20, 4);
  for (int c = 0; c < 3; ++c) EXPECT_GE(white[c], 245) << c;
  EXPECT_LE(cyan[0], 60);
  EXPECT_GE(cyan[1], 120);
  EXPECT_GE(cyan[2], 190);
  for (int c = 0; c < 3; ++c) EXPECT_LE(black[c], 70) << c;
}

// Packed 8-bit CIELAB unpacked: libvips's shortcut from it to sRGB is coarse (25 levels
// off on a saturated blue), its conversion of the unpacked numbers exact.
VImage Unpacked(const VImage& image) { return image.coding() == VIPS_CODING_LABQ ? image.LabQ2Lab() : image; }

struct ColourSpaceCase {
  const char* name;
  VipsInterpretation space;
  bool tagged;          // the sRGB profile of the picture it was converted from kept
  bool alpha;
  int from_original;    // how far the space's own storage may move a colour
  // Device colours with a profile come out as libvips's colour management makes them,
  // the other spaces as its conversion between spaces does.
  bool through_profile = false;
};

void PrintTo(const ColourSpaceCase& c, std::ostream* out) { *out << c.name; }

class PhotoColourSpace : public ::testing::TestWithParam<ColourSpaceCase> {};

// A TIFF stores colours in whatever space it was written in: each comes out in sRGB as
// libvips's own conversion of the same file makes it, never its numbers taken for red,
// green and blue.
TEST_P(PhotoColourSpace, IsConvertedToSrgb) {
  const ColourSpaceCase& c = GetParam();
  VImage original = testing::BlockImage(3, 2);
  if (c.alpha) original = original.bandjoin_const({128});
  if (c.tagged) original = testing::WithSrgbProfile(original);
  testing::TempDir dir;
  const fs::path path = dir / "converted.tif";
  testing::SaveFixture(original.colourspace(c.space), path, PictureFormat::Tiff);

  PictureReader reader(path.string());
  EXPECT_EQ(reader.has_alpha(), c.alpha);
  const LoadedPicture loaded = reader.Decode();
  const VImage stored = testing::Inspect(path);
  VImage oracle = c.through_profile ? stored.icc_transform("srgb", VImage::option()
                                                                       ->set("embedded", true)
                                                                       ->set("intent", VIPS_INTENT_RELATIVE))
                                    : Unpacked(stored).colourspace(VIPS_INTERPRETATION_sRGB);
  if (oracle.format() != VIPS_FORMAT_UCHAR) oracle = oracle.cast(VIPS_FORMAT_UCHAR);
  ASSERT_EQ(loaded.picture.width(), oracle.width());
  ASSERT_EQ(loaded.picture.height(), oracle.height());
  for (int y = 0; y < oracle.height(); ++y)
    for (int x = 0; x < oracle.width(); ++x) {
      const auto want = PixelOf(oracle, x, y);
      const auto got = PixelOf(loaded.picture, x, y);
      for (int ch = 0; ch < 3; ++ch) ASSERT_NEAR(got[ch], want[ch], 1) << x << "," << y << " channel " << ch;
    }
  EXPECT_LE(BlockError(loaded.picture, 3, 2), c.from_original);
  if (c.alpha) {
    ASSERT_EQ(loaded.extras.alpha.size(), 24u * 16u);
    EXPECT_EQ(loaded.extras.alpha.front(), 128);
    EXPECT_EQ(loaded.extras.alpha.back(), 128);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Spaces, PhotoColourSpace,
    ::testing::Values(ColourSpaceCase{"FloatLab", VIPS_INTERPRETATION_LAB, false, false, 1},
                      ColourSpaceCase{"FloatLabTagged", VIPS_INTERPRETATION_LAB, true, false, 1},
                      ColourSpaceCase{"FloatLabWithAlpha", VIPS_INTERPRETATION_LAB, true, true, 1},
                      // Saturated blue moves most in 8-bit CIELAB.
                      ColourSpaceCase{"EightBitLab", VIPS_INTERPRETATION_LABQ, false, false, 12},
                      ColourSpaceCase{"EightBitLabTagged", VIPS_INTERPRETATION_LABQ, true, false, 12},
                      ColourSpaceCase{"SixteenBitLab", VIPS_INTERPRETATION_LABS, true, false, 1},
                      ColourSpaceCase{"Xyz", VIPS_INTERPRETATION_XYZ, true, false, 2},
                      ColourSpaceCase{"ScRgb", VIPS_INTERPRETATION_scRGB, true, false, 1},
                      ColourSpaceCase{"Cmyk", VIPS_INTERPRETATION_CMYK, false, false, 255, true},
                      ColourSpaceCase{"Gray", VIPS_INTERPRETATION_B_W, true, false, 255},
                      ColourSpaceCase{"SixteenBitGray", VIPS_INTERPRETATION_GREY16, true, false, 255},
                      ColourSpaceCase{"SixteenBitRgb", VIPS_INTERPRETATION_RGB16, true, false, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// A TIFF of several pages is read at its largest page, whatever comes first, and says so
// for the log; the size it states before decoding is that page's.
TEST(MultiPageTiff, IsReadAtItsLargestPage) {
  testing::TempDir dir;
  const VImage thumbnail = testing::ImageFromSamples(1, 1, 3, {250, 0, 0}, false, VIPS_INTERPRETATION_sRGB).zoom(8, 8);
  const VImage preview = testing::ImageFromSamples(1, 1, 3, {0, 250, 0}, false, VIPS_INTERPRETATION_sRGB).zoom(16, 12);
  const fs::path path = dir / "scan.tif";
  testing::WriteFile(path, testing::MultiPageTiff({thumbnail, testing::BlockImage(5, 3), preview}));

  PictureReader reader(path.string());
  EXPECT_EQ(reader.width(), 40);
  EXPECT_EQ(reader.height(), 24);
  ASSERT_EQ(reader.notes().size(), 1u);
  EXPECT_NE(reader.notes()[0].find("3 pages"), std::string::npos) << reader.notes()[0];
  EXPECT_NE(reader.notes()[0].find("page 2"), std::string::npos) << reader.notes()[0];
  const std::size_t single_page_bytes = reader.DecodingBytes();
  const LoadedPicture loaded = reader.Decode();
  ASSERT_EQ(loaded.picture.width(), 40);
  ASSERT_EQ(loaded.picture.height(), 24);
  EXPECT_EQ(BlockError(loaded.picture, 5, 3), 0);

  // One page alone: the same size, nothing to note.
  testing::WriteFile(dir / "single.tif", testing::MultiPageTiff({testing::BlockImage(5, 3)}));
  PictureReader single((dir / "single.tif").string());
  EXPECT_TRUE(single.notes().empty());
  EXPECT_EQ(single.DecodingBytes(), single_page_bytes);
}

// Finding the largest page reads every page's header; a file of more pages than a
// photo comes with is refused, naming the count, rather than searched for long.
TEST(MultiPageTiff, OfMorePagesThanAPhotoHasIsRefusedNamingThem) {
  testing::TempDir dir;
  const VImage dot = testing::ImageFromSamples(1, 1, 3, {10, 20, 30}, false, VIPS_INTERPRETATION_sRGB);
  testing::WriteFile(dir / "pages.tif", testing::MultiPageTiff(std::vector<VImage>(101, dot)));
  testing::WriteFile(dir / "fewer.tif", testing::MultiPageTiff(std::vector<VImage>(100, dot)));
  try {
    PictureReader reader((dir / "pages.tif").string());
    ADD_FAILURE() << "read";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Cannot load \"" + (dir / "pages.tif").string() + "\": ", 0), 0u) << e.what();
    EXPECT_NE(std::string(e.what()).find("101 pages"), std::string::npos) << e.what();
  }
  EXPECT_EQ(PictureReader((dir / "fewer.tif").string()).width(), 1);
}

struct DepthCase {
  const char* name;
  PictureFormat format;
  int bands;
  VipsInterpretation interpretation;
};

void PrintTo(const DepthCase& c, std::ostream* out) { *out << c.name; }

class PhotoDepth : public ::testing::TestWithParam<DepthCase> {};

// 16-bit samples round to the nearest 8-bit level (v / 257), not down as a shift does;
// gray becomes three equal channels; alpha is set aside, rounded the same way.
TEST_P(PhotoDepth, SixteenBitSamplesRoundToTheNearestLevel) {
  const DepthCase& c = GetParam();
  const std::vector<int> values = {0, 128, 129, 25828, 25829, 32896, 65407, 65535};
  std::vector<int> samples;
  for (int v : values)
    for (int b = 0; b < c.bands; ++b) samples.push_back(b == c.bands - 1 && c.bands % 2 == 0 ? 65535 - v : v);
  const VImage image =
      testing::ImageFromSamples(static_cast<int>(values.size()), 1, c.bands, samples, true, c.interpretation);
  testing::TempDir dir;
  testing::SaveFixture(image, dir / "deep", c.format);

  PictureReader reader((dir / "deep").string());
  const bool alpha = c.bands % 2 == 0;
  EXPECT_EQ(reader.has_alpha(), alpha);
  const LoadedPicture loaded = reader.Decode();
  for (std::size_t x = 0; x < values.size(); ++x) {
    const int level = static_cast<int>(std::lround(values[x] / 257.0));
    EXPECT_EQ(PixelOf(loaded.picture, static_cast<int>(x), 0), (std::array<int, 3>{level, level, level})) << values[x];
    if (alpha) {
      EXPECT_EQ(loaded.extras.alpha[x], std::lround((65535 - values[x]) / 257.0)) << values[x];
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, PhotoDepth,
    ::testing::Values(DepthCase{"RgbPng", PictureFormat::Png, 3, VIPS_INTERPRETATION_RGB16},
                      DepthCase{"RgbTiff", PictureFormat::Tiff, 3, VIPS_INTERPRETATION_RGB16},
                      DepthCase{"GrayPng", PictureFormat::Png, 1, VIPS_INTERPRETATION_GREY16},
                      DepthCase{"GrayAlphaPng", PictureFormat::Png, 2, VIPS_INTERPRETATION_GREY16},
                      DepthCase{"RgbaTiff", PictureFormat::Tiff, 4, VIPS_INTERPRETATION_RGB16}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PhotoAlpha, GrayAndAlphaOfEightBitPhotosAreSetAsideUpright) {
  // Gray with alpha, two pixels across, stored turned (tag 8): upright one across, two down.
  VImage gray_alpha = testing::ImageFromSamples(2, 1, 2, {10, 200, 90, 30}, false, VIPS_INTERPRETATION_B_W).copy();
  gray_alpha.set(VIPS_META_ORIENTATION, 8);
  gray_alpha = testing::WithExif(gray_alpha);
  const VImage rgba = testing::ImageFromSamples(2, 1, 4, {1, 2, 3, 0, 250, 251, 252, 255}, false,
                                                VIPS_INTERPRETATION_sRGB);
  testing::TempDir dir;
  testing::SaveFixture(gray_alpha, dir / "ga.png", PictureFormat::Png);
  testing::SaveFixture(rgba, dir / "rgba.png", PictureFormat::Png);

  const LoadedPicture ga = PictureReader((dir / "ga.png").string()).Decode();
  ASSERT_EQ(ga.picture.width(), 1);
  ASSERT_EQ(ga.picture.height(), 2);
  // Tag 8: the stored first row is the upright left column, read from the bottom.
  EXPECT_EQ(PixelOf(ga.picture, 0, 1), (std::array<int, 3>{10, 10, 10}));
  EXPECT_EQ(PixelOf(ga.picture, 0, 0), (std::array<int, 3>{90, 90, 90}));
  EXPECT_EQ(ga.extras.alpha, (std::vector<std::uint8_t>{30, 200}));

  const LoadedPicture colour = PictureReader((dir / "rgba.png").string()).Decode();
  EXPECT_EQ(PixelOf(colour.picture, 0, 0), (std::array<int, 3>{1, 2, 3}));
  EXPECT_EQ(PixelOf(colour.picture, 1, 0), (std::array<int, 3>{250, 251, 252}));
  EXPECT_EQ(colour.extras.alpha, (std::vector<std::uint8_t>{0, 255}));
}

class TruncatedPhoto : public ::testing::TestWithParam<FormatCase> {};

// Cut short, a photo is refused with a message naming it: never completed with grey.
TEST_P(TruncatedPhoto, IsRefusedNamingTheFile) {
  const FormatCase& c = GetParam();
  testing::TempDir dir;
  testing::SaveFixture(testing::BlockImage(40, 30), dir / "whole", c.format, c.options ? c.options() : nullptr);
  const fs::path path = dir / "cut";
  testing::WriteFile(path, testing::Truncated(testing::ReadFile(dir / "whole"), 0.6));
  try {
    LoadPicture(path.string());
    ADD_FAILURE() << "a truncated file was loaded";
  } catch (const Error& e) {
    const std::string message = e.what();
    EXPECT_EQ(message.rfind("Cannot load \"" + path.string() + "\": ", 0), 0u) << message;
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, TruncatedPhoto,
    ::testing::Values(FormatCase{"Jpeg", PictureFormat::Jpeg, 0, nullptr},
                      FormatCase{"ProgressiveJpeg", PictureFormat::Jpeg, 0,
                                 [] { return VImage::option()->set("interlace", true); }},
                      FormatCase{"Png", PictureFormat::Png, 0, nullptr},
                      FormatCase{"InterlacedPng", PictureFormat::Png, 0,
                                 [] { return VImage::option()->set("interlace", true); }},
                      FormatCase{"Tiff", PictureFormat::Tiff, 0, nullptr},
                      FormatCase{"Webp", PictureFormat::Webp, 0, nullptr},
                      FormatCase{"Heif", PictureFormat::Heif, 0, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// libjpeg reports damaged data only as a warning and goes on with grey blocks.
TEST(DamagedPhoto, AJpegWithDamagedDataIsRefused) {
  testing::TempDir dir;
  testing::SaveFixture(testing::BlockImage(40, 30), dir / "whole.jpg", PictureFormat::Jpeg);
  std::vector<std::uint8_t> file = testing::ReadFile(dir / "whole.jpg");
  for (std::size_t i = file.size() / 2; i < file.size() / 2 + 40; ++i) file[i] = 0;
  testing::WriteFile(dir / "damaged.jpg", file);
  try {
    LoadPicture((dir / "damaged.jpg").string());
    ADD_FAILURE() << "a damaged JPEG was loaded";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("damaged or cut short"), std::string::npos) << e.what();
  }
}

// A chunk declaring far more than the file holds (libpng sets aside what it declares
// before reading it): refused as cut short, naming the file.
TEST(DamagedPhoto, APngChunkClaimingMoreThanTheFileIsRefused) {
  testing::TempDir dir;
  testing::SaveFixture(testing::BlockImage(2, 2), dir / "whole.png", PictureFormat::Png);
  std::vector<std::uint8_t> png = testing::ReadFile(dir / "whole.png");
  // After the signature (8 bytes) and the header chunk (25): an eXIf chunk of 128 MB.
  const std::vector<std::uint8_t> chunk = {0x08, 0x00, 0x00, 0x00, 'e', 'X', 'I', 'f', 'I', 'I', 42, 0};
  png.insert(png.begin() + 33, chunk.begin(), chunk.end());
  testing::WriteFile(dir / "claims.png", png);
  try {
    LoadPicture((dir / "claims.png").string());
    ADD_FAILURE() << "a PNG with an impossible chunk was loaded";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Cannot load \"" + (dir / "claims.png").string() + "\": ", 0), 0u)
        << e.what();
  }
}

// The header is all that is read before the size is known: a photo claiming far more
// pixels than its file holds gives its size at once, without decoding anything.
TEST(PhotoHeader, GivesTheSizeBeforeAnythingIsDecoded) {
  testing::TempDir dir;
  testing::SaveFixture(testing::BlockImage(2, 2), dir / "small.png", PictureFormat::Png);
  std::vector<std::uint8_t> png = testing::ReadFile(dir / "small.png");
  testing::ClaimPngSize(png, 100000, 100000);
  testing::WriteFile(dir / "huge.png", png);

  PictureReader reader((dir / "huge.png").string());
  EXPECT_EQ(reader.width(), 100000);
  EXPECT_EQ(reader.height(), 100000);
  EXPECT_GT(reader.DecodingBytes(), 0u);
}

// The test of what becomes a job when files and folders come from outside the window:
// every photo format by its content, whatever its name, and never a file that only
// begins like a photo. It agrees with the loader on each file.
TEST(IsReadablePicture, TakesPhotosByTheirContentAndNotWhatOnlyBeginsLikeOne) {
  testing::TempDir dir;
  const VImage blocks = testing::BlockImage(2, 2);
  testing::SaveFixture(blocks, dir / "photo.jpg", PictureFormat::Jpeg);
  testing::SaveFixture(blocks, dir / "png named as a bitmap.bmp", PictureFormat::Png);
  testing::SaveFixture(blocks, dir / "webp without extension", PictureFormat::Webp);
  testing::SaveFixture(blocks, dir / "scan.tif", PictureFormat::Tiff);
  testing::SaveFixture(blocks, dir / "phone.heic", PictureFormat::Heif);
  const std::vector<std::uint8_t> jpeg = testing::ReadFile(dir / "photo.jpg");
  testing::WriteFile(dir / "only a jpeg's start.jpg", {jpeg.begin(), jpeg.begin() + 20});
  const std::vector<std::uint8_t> png = testing::ReadFile(dir / "png named as a bitmap.bmp");
  testing::WriteFile(dir / "only a png's signature.png", {png.begin(), png.begin() + 8});
  testing::WriteFile(dir / "tiff header.tif", {'I', 'I', 42, 0, 8, 0, 0, 0});

  const std::pair<const char*, bool> cases[] = {
      {"photo.jpg", true},
      {"png named as a bitmap.bmp", true},
      {"webp without extension", true},
      {"scan.tif", true},
      {"phone.heic", true},
      {"only a jpeg's start.jpg", false},
      {"only a png's signature.png", false},
      {"tiff header.tif", false}};
  for (const auto& [name, readable] : cases) {
    const std::string path = (dir / name).string();
    EXPECT_EQ(IsReadablePicture(path), readable) << name;
    bool loads = true;
    try {
      LoadPicture(path);
    } catch (const Error&) {
      loads = false;
    }
    EXPECT_EQ(loads, readable) << name << ": the test and the loader disagree";
  }
}

// The preview's reduced load of a photo: upright first, then reduced, with the upright
// size in the file.
TEST(LoadPictureWithin, ReducesAPhotoUprightAndGivesItsUprightSize) {
  testing::TempDir dir;
  VImage stored = testing::BlockImage(4, 2).copy();  // 32 x 16, upright 16 x 32
  stored.set(VIPS_META_ORIENTATION, 6);
  testing::SaveFixture(stored, dir / "portrait.jpg", PictureFormat::Jpeg, VImage::option()->set("Q", 100));

  const BoundedPicture bounded = LoadPictureWithin((dir / "portrait.jpg").string(), 8, 8);
  EXPECT_EQ(bounded.full_width, 16);
  EXPECT_EQ(bounded.full_height, 32);
  ASSERT_EQ(bounded.picture.width(), 4);  // factor 4: 32 / 8
  ASSERT_EQ(bounded.picture.height(), 8);
  // Tag 6: stored block (bx, by) is seen in upright columns 8 - 8 by ... 15 - 8 by and rows
  // 8 bx ... 8 bx + 7, four reduced pixels of one colour.
  for (int bx = 0; bx < 4; ++bx)
    for (int by = 0; by < 2; ++by)
      for (const auto& [dx, dy] : {std::pair{0, 0}, std::pair{1, 1}}) {
        const auto got = PixelOf(bounded.picture, 2 - 2 * by + dx, 2 * bx + dy);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], BlockColour(bx, by)[c], 3) << bx << "," << by;
      }
}

// Whatever else libvips could load, it loads nothing but the formats Orvex reads once
// Orvex has started it: a file named as a portable pixmap is refused by libvips itself.
TEST(PhotoLoaders, OnlyTheLoadersOfTheFormatsOrvexReadsAreAllowed) {
  testing::TempDir dir;
  testing::SaveFixture(testing::BlockImage(1, 1), dir / "start.png", PictureFormat::Png);
  LoadPicture((dir / "start.png").string());  // starts libvips as Orvex does
  testing::WriteFile(dir / "image.ppm", {'P', '6', '\n', '1', ' ', '1', '\n', '2', '5', '5', '\n', 1, 2, 3});
  testing::WriteFile(dir / "matrix.mat", {'1', ' ', '1', '\n', '5', '\n'});
  for (const char* name : {"image.ppm", "matrix.mat"}) {
    EXPECT_THROW(testing::Inspect(dir / name), vips::VError) << name;
    vips_error_clear();
  }
  // And Orvex itself takes neither for a picture.
  EXPECT_THROW(LoadPicture((dir / "image.ppm").string()), Error);
}

}  // namespace
}  // namespace orvex
