// Writing results: each format through its own saver, with what the source carried, the
// sRGB profile and the alpha where the format holds them, through the replacing file.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "io/bmp_file.h"
#include "io/picture_file.h"
#include "io/picture_format.h"
#include "photo_fixtures.h"
#include "support/error.h"
#include "test_images.h"

namespace orvex {
namespace {

namespace fs = std::filesystem;
using vips::VImage;

constexpr std::string_view kXmp =
    "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
    "<rdf:Description xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:title>Kept by Orvex</dc:title>"
    "</rdf:Description></rdf:RDF></x:xmpmeta>";
constexpr std::string_view kCaption = "A caption Orvex keeps";

// An IPTC record in the Photoshop resource JPEG and TIFF carry it in: a caption.
std::vector<std::uint8_t> IptcBlock() {
  std::string record = std::string("\x1C\x02\x78\x00", 4) + static_cast<char>(kCaption.size()) + std::string(kCaption);
  record.resize(record.size() + record.size() % 2, '\0');
  std::string block("Photoshop 3.0\0" "8BIM\x04\x04\0\0", 22);
  for (int shift : {24, 16, 8, 0}) block += static_cast<char>(record.size() >> shift);
  block += record;
  return {block.begin(), block.end()};
}

bool Holds(const VImage& image, const char* name, std::string_view text) {
  if (image.get_typeof(name) == 0) return false;
  std::size_t length = 0;
  const auto* data = static_cast<const char*>(image.get_blob(name, &length));
  return std::string_view(data, length).find(text) != std::string_view::npos;
}

std::vector<std::uint8_t> SrgbProfile() {
  VipsBlob* blob = nullptr;
  if (vips_profile_load("srgb", &blob, nullptr) != 0) return {};
  std::size_t length = 0;
  const auto* data = static_cast<const std::uint8_t*>(vips_blob_get(blob, &length));
  std::vector<std::uint8_t> bytes(data, data + length);
  vips_area_unref(VIPS_AREA(blob));
  return bytes;
}

// A camera's portrait photo: turned (tag 6), 300 x 200 dots an inch as stored, with a
// maker, XMP, IPTC and an Adobe RGB profile.
fs::path CameraPhoto(const fs::path& dir) {
  VImage photo = testing::BlockImage(4, 2).copy(VImage::option()->set("xres", 300 / 25.4)->set("yres", 200 / 25.4));
  photo.set(VIPS_META_ORIENTATION, 6);
  photo.set(VIPS_META_RESOLUTION_UNIT, "in");
  photo.set("exif-ifd0-Make", "OrvexCam");
  vips_image_set_blob_copy(photo.get_image(), VIPS_META_XMP_NAME, kXmp.data(), kXmp.size());
  const std::vector<std::uint8_t> iptc = IptcBlock();
  vips_image_set_blob_copy(photo.get_image(), VIPS_META_IPTC_NAME, iptc.data(), iptc.size());
  const std::vector<std::uint8_t> profile = testing::AdobeRgbProfile();
  vips_image_set_blob_copy(photo.get_image(), VIPS_META_ICC_NAME, profile.data(), profile.size());
  const fs::path path = dir / "camera.jpg";
  testing::SaveFixture(photo, path, PictureFormat::Jpeg, VImage::option()->set("Q", 100));
  return path;
}

struct KeptCase {
  const char* name;
  PictureFormat format;
  // What libvips 8.14's saver for the format writes soundly (a TIFF's IPTC block it
  // writes a quarter long, so Orvex writes none).
  bool exif;
  bool xmp;
  bool iptc;
  bool resolution;
  bool alpha;
};

void PrintTo(const KeptCase& c, std::ostream* out) { *out << c.name; }

class ResultFormatKeeps : public ::testing::TestWithParam<KeptCase> {};

TEST_P(ResultFormatKeeps, WhatTheFormatCanHold) {
  const KeptCase& c = GetParam();
  testing::TempDir dir;
  const LoadedPicture loaded = PictureReader(CameraPhoto(dir.path()).string()).Decode();
  const fs::path result = dir / "result";
  SavePicture(loaded.picture, loaded.extras, result.string(), {c.format, 95});

  const std::vector<std::uint8_t> head = testing::ReadFile(result);
  EXPECT_EQ(SniffPictureFormat(head), c.format);
  const VImage saved = testing::Inspect(result);
  EXPECT_EQ(saved.width(), 16);
  EXPECT_EQ(saved.height(), 32);
  EXPECT_EQ(saved.bands(), 3);
  if (saved.get_typeof(VIPS_META_ORIENTATION) != 0) {
    EXPECT_EQ(saved.get_int(VIPS_META_ORIENTATION), 1);
  }
  // The pixels are in sRGB now, and say so.
  ASSERT_NE(saved.get_typeof(VIPS_META_ICC_NAME), 0u);
  std::size_t length = 0;
  const auto* profile = static_cast<const std::uint8_t*>(saved.get_blob(VIPS_META_ICC_NAME, &length));
  EXPECT_EQ(std::vector<std::uint8_t>(profile, profile + length), SrgbProfile());

  EXPECT_EQ(saved.get_typeof("exif-ifd0-Make") != 0 &&
                std::string(saved.get_string("exif-ifd0-Make")).find("OrvexCam") != std::string::npos,
            c.exif);
  EXPECT_EQ(Holds(saved, VIPS_META_XMP_NAME, "Kept by Orvex"), c.xmp);
  const std::vector<std::uint8_t> file = testing::ReadFile(result);
  EXPECT_EQ(std::search(file.begin(), file.end(), kCaption.begin(), kCaption.end()) != file.end(), c.iptc);
  if (c.resolution) {
    // Upright, the stored rows are the columns: 200 dots an inch across, 300 down. A WebP
    // file holds them in its EXIF block only, which libvips does not read them from.
    if (c.format == PictureFormat::Webp) {
      EXPECT_NE(std::string(saved.get_string("exif-ifd0-XResolution")).find("(200.000"), std::string::npos);
      EXPECT_NE(std::string(saved.get_string("exif-ifd0-YResolution")).find("(300.000"), std::string::npos);
    } else {
      EXPECT_NEAR(saved.xres() * 25.4, 200, 0.5);
      EXPECT_NEAR(saved.yres() * 25.4, 300, 0.5);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ResultFormatKeeps,
    ::testing::Values(KeptCase{"Jpeg", PictureFormat::Jpeg, true, true, true, true, false},
                      KeptCase{"Png", PictureFormat::Png, true, true, false, true, true},
                      KeptCase{"Tiff", PictureFormat::Tiff, false, true, false, true, true},
                      KeptCase{"Webp", PictureFormat::Webp, true, true, false, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

class ResultAlpha : public ::testing::TestWithParam<KeptCase> {};

TEST_P(ResultAlpha, IsKeptWhereTheFormatHoldsIt) {
  const KeptCase& c = GetParam();
  testing::TempDir dir;
  const VImage rgba =
      testing::ImageFromSamples(2, 1, 4, {10, 20, 30, 0, 200, 210, 220, 128}, false, VIPS_INTERPRETATION_sRGB);
  testing::SaveFixture(rgba, dir / "rgba.png", PictureFormat::Png);
  const LoadedPicture loaded = PictureReader((dir / "rgba.png").string()).Decode();
  SavePicture(loaded.picture, loaded.extras, (dir / "result").string(), {c.format, 100});

  const VImage saved = testing::Inspect(dir / "result");
  ASSERT_EQ(saved.bands(), c.alpha ? 4 : 3);
  if (c.alpha) {
    EXPECT_EQ(testing::PixelOf(saved, 0, 0)[3], 0);
    EXPECT_EQ(testing::PixelOf(saved, 1, 0)[3], 128);
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, ResultAlpha,
                         ::testing::Values(KeptCase{"Jpeg", PictureFormat::Jpeg, true, true, true, true, false},
                                           KeptCase{"Png", PictureFormat::Png, true, true, false, true, true},
                                           KeptCase{"Tiff", PictureFormat::Tiff, false, true, true, true, true},
                                           KeptCase{"Webp", PictureFormat::Webp, true, true, false, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

constexpr std::string_view kTurnedXmp =
    "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
    "<rdf:Description xmlns:tiff='http://ns.adobe.com/tiff/1.0/' tiff:Orientation='6' tiff:Make='OrvexCam'/>"
    "</rdf:RDF></x:xmpmeta>";

class UprightResult : public ::testing::TestWithParam<KeptCase> {};

// A photo from a turned camera (tag 6 in EXIF and in XMP, a sideways EXIF thumbnail):
// once its pixels are upright, no orientation it keeps says otherwise and the old
// thumbnail is gone.
TEST_P(UprightResult, KeepsNoOrientationOrThumbnailOfTheTurnedPhoto) {
  const KeptCase& c = GetParam();
  testing::TempDir dir;
  void* buffer = nullptr;
  std::size_t size = 0;
  testing::BlockImage(2, 1).write_to_buffer(".jpg", &buffer, &size);
  const std::vector<std::uint8_t> thumbnail(static_cast<std::uint8_t*>(buffer), static_cast<std::uint8_t*>(buffer) + size);
  g_free(buffer);
  VImage photo = testing::BlockImage(4, 2).copy();
  photo.set(VIPS_META_ORIENTATION, 6);
  const std::vector<std::uint8_t> exif = testing::ExifWithThumbnail(6, thumbnail);
  vips_image_set_blob_copy(photo.get_image(), VIPS_META_EXIF_NAME, exif.data(), exif.size());
  vips_image_set_blob_copy(photo.get_image(), VIPS_META_XMP_NAME, kTurnedXmp.data(), kTurnedXmp.size());
  const fs::path source = dir / "turned.jpg";
  testing::SaveFixture(photo, source, PictureFormat::Jpeg, VImage::option()->set("Q", 100));
  // The thumbnail's coded data, unlike anything else in either file.
  const std::vector<std::uint8_t> coded(thumbnail.end() - 40, thumbnail.end() - 2);
  const std::vector<std::uint8_t> source_bytes = testing::ReadFile(source);
  ASSERT_NE(std::search(source_bytes.begin(), source_bytes.end(), coded.begin(), coded.end()), source_bytes.end())
      << "the source has no thumbnail";

  const LoadedPicture loaded = PictureReader(source.string()).Decode();
  const fs::path result = dir / "result";
  SavePicture(loaded.picture, loaded.extras, result.string(), {c.format, 95});

  const std::vector<std::uint8_t> file = testing::ReadFile(result);
  EXPECT_EQ(std::search(file.begin(), file.end(), coded.begin(), coded.end()), file.end()) << "the thumbnail is kept";
  const VImage saved = testing::Inspect(result);
  const std::unique_ptr<gchar*, decltype(&g_strfreev)> names(vips_image_get_fields(saved.get_image()), g_strfreev);
  for (gchar** name = names.get(); *name; ++name)
    EXPECT_FALSE(std::string_view(*name).starts_with("exif-ifd1-")) << *name;
  if (c.exif) {
    EXPECT_NE(std::string(saved.get_string("exif-ifd0-Orientation")).find("Top-left"), std::string::npos)
        << saved.get_string("exif-ifd0-Orientation");
  }
  EXPECT_TRUE(Holds(saved, VIPS_META_XMP_NAME, "tiff:Orientation='1'"));
  EXPECT_FALSE(Holds(saved, VIPS_META_XMP_NAME, "tiff:Orientation='6'"));
  EXPECT_TRUE(Holds(saved, VIPS_META_XMP_NAME, "tiff:Make='OrvexCam'"));
}

INSTANTIATE_TEST_SUITE_P(
    Formats, UprightResult,
    ::testing::Values(KeptCase{"Jpeg", PictureFormat::Jpeg, true, true, true, true, false},
                      KeptCase{"Png", PictureFormat::Png, true, true, false, true, true},
                      KeptCase{"Tiff", PictureFormat::Tiff, false, true, false, true, true},
                      KeptCase{"Webp", PictureFormat::Webp, true, true, false, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The number an EXIF rational entry renders in brackets ("300000/1000 (300.000, ..."),
// in dots an inch by its unit entry.
double ExifDotsPerInch(const VImage& image, const char* entry) {
  const std::string text = image.get_string(entry);
  const double value = std::stod(text.substr(text.find('(') + 1));
  const std::string unit = image.get_string("exif-ifd0-ResolutionUnit");
  return unit.find("Centimeter") != std::string::npos ? value * 2.54 : value;
}

struct ResolutionCase {
  std::string name;
  PictureFormat source;
  PictureFormat result;
};

void PrintTo(const ResolutionCase& c, std::ostream* out) { *out << c.name; }

class ResultResolution : public ::testing::TestWithParam<ResolutionCase> {};

// A bitmap's pixels a metre across and down, as its header states them.
std::array<std::uint32_t, 2> BmpHeaderPixelsPerMetre(const std::vector<std::uint8_t>& bmp) {
  const auto number = [&](std::size_t at) {
    return std::uint32_t{bmp[at]} | std::uint32_t{bmp[at + 1]} << 8 | std::uint32_t{bmp[at + 2]} << 16 |
           std::uint32_t{bmp[at + 3]} << 24;
  };
  return {number(38), number(42)};
}

// A 300 x 150 dpi photo, turned (tag 6) where its format has an orientation; as a PNG,
// whose EXIF block says 72 dpi where its pHYs chunk says 300 x 150, as a program that
// rewrote the one but not the other leaves it. The result states the upright
// resolution in every place its format has, EXIF included.
TEST_P(ResultResolution, IsTheSourcesInEveryPlaceTheResultStatesIt) {
  const ResolutionCase& c = GetParam();
  testing::TempDir dir;
  VImage photo = testing::BlockImage(4, 2).copy(VImage::option()->set("xres", 300 / 25.4)->set("yres", 150 / 25.4));
  photo.set(VIPS_META_RESOLUTION_UNIT, "in");
  photo.set(VIPS_META_ORIENTATION, 6);
  const fs::path source = dir / "source";
  if (c.source == PictureFormat::Png) {
    testing::SaveFixture(testing::WithExif(photo.copy(VImage::option()->set("xres", 72 / 25.4)->set("yres", 72 / 25.4))),
                         source, PictureFormat::Png);
    std::vector<std::uint8_t> png = testing::ReadFile(source);
    testing::SetPngPixelsPerMetre(png, 11811, 5906);
    testing::WriteFile(source, png);
    ASSERT_NE(std::string(testing::Inspect(source).get_string("exif-ifd0-XResolution")).find("(72"), std::string::npos);
  } else if (c.source == PictureFormat::Bmp) {
    std::vector<testing::Bgr> pixels;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 32; ++x) {
        const auto rgb = testing::BlockColour(x / 8, y / 8);
        pixels.push_back({static_cast<std::uint8_t>(rgb[2]), static_cast<std::uint8_t>(rgb[1]),
                          static_cast<std::uint8_t>(rgb[0])});
      }
    std::vector<std::uint8_t> bmp = testing::HandMadeBmp24(32, 16, pixels);
    for (const auto& [at, value] : {std::pair{38, 11811}, std::pair{42, 5906}})
      for (int i = 0; i < 4; ++i) bmp[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    testing::WriteFile(source, bmp);
  } else {
    testing::SaveFixture(photo, source, c.source);
  }
  // Upright, a turned photo's stored rows are its columns.
  const bool turned = c.source != PictureFormat::Bmp;
  const double across = turned ? 150 : 300;
  const double down = turned ? 300 : 150;

  const LoadedPicture loaded = PictureReader(source.string()).Decode();
  const fs::path result = dir / "result";
  SavePicture(loaded.picture, loaded.extras, result.string(), {c.result, 95});

  if (c.result == PictureFormat::Bmp) {
    const auto density = BmpHeaderPixelsPerMetre(testing::ReadFile(result));
    EXPECT_NEAR(density[0] * 0.0254, across, 0.5);
    EXPECT_NEAR(density[1] * 0.0254, down, 0.5);
    return;
  }
  const VImage saved = testing::Inspect(result);
  const bool has_exif = saved.get_typeof("exif-ifd0-XResolution") != 0;
  if (c.result == PictureFormat::Webp) {
    ASSERT_TRUE(has_exif) << "a WebP file states its resolution in EXIF only";
  } else {
    EXPECT_NEAR(saved.xres() * 25.4, across, 0.5);
    EXPECT_NEAR(saved.yres() * 25.4, down, 0.5);
  }
  if (c.result == PictureFormat::Png) {
    const auto density = testing::PngPixelsPerMetre(testing::ReadFile(result));
    EXPECT_NEAR(density[0] * 0.0254, across, 0.5);
    EXPECT_NEAR(density[1] * 0.0254, down, 0.5);
  }
  if (has_exif) {
    EXPECT_NEAR(ExifDotsPerInch(saved, "exif-ifd0-XResolution"), across, 0.5);
    EXPECT_NEAR(ExifDotsPerInch(saved, "exif-ifd0-YResolution"), down, 0.5);
  }
}

std::vector<ResolutionCase> ResolutionCases() {
  const std::pair<const char*, PictureFormat> formats[] = {{"Jpeg", PictureFormat::Jpeg},
                                                           {"Png", PictureFormat::Png},
                                                           {"Tiff", PictureFormat::Tiff},
                                                           {"Webp", PictureFormat::Webp},
                                                           {"Bmp", PictureFormat::Bmp}};
  std::vector<ResolutionCase> cases;
  for (const auto& [source_name, source] : formats)
    for (const auto& [result_name, result] : formats)
      cases.push_back({std::string(source_name) + "To" + result_name, source, result});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(SourcesAndResults, ResultResolution, ::testing::ValuesIn(ResolutionCases()),
                         [](const auto& info) { return info.param.name; });

// The WebP result is coded by libwebp itself, so that a stop reaches it, with the settings
// of libvips's saver: what it writes decodes to the very pixels, and alpha, that libvips's
// saver writes for the same picture.
TEST(WebpResult, DecodesToWhatLibvipsSaverWritesForThePicture) {
  testing::StartVips();
  const VImage place = VImage::xyz(160, 96);
  const auto noise = [](int seed) {
    return VImage::gaussnoise(160, 96, VImage::option()->set("sigma", 30)->set("seed", seed));
  };
  const VImage colours =
      VImage::bandjoin({place[0] + noise(1) + 40, place[1] * 2 + noise(2) + 30, (place[0] + place[1]) / 2 + noise(3) + 20});
  // Transparent on the left, opaque on the right.
  const VImage alpha = (place[0] - 40) * 3;
  const struct {
    const char* name;
    bool alpha;
    int quality;
  } cases[] = {{"opaque", false, 95}, {"opaque", false, 30}, {"with alpha", true, 80}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ", quality " + std::to_string(c.quality));
    testing::TempDir dir;
    const VImage photo = (c.alpha ? colours.bandjoin(alpha) : colours)
                             .cast(VIPS_FORMAT_UCHAR)
                             .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    testing::SaveFixture(photo, dir / "source.png", PictureFormat::Png);
    const LoadedPicture loaded = PictureReader((dir / "source.png").string()).Decode();
    SavePicture(loaded.picture, loaded.extras, (dir / "result.webp").string(), {PictureFormat::Webp, c.quality});
    testing::SaveFixture(testing::Inspect(dir / "source.png"), dir / "libvips.webp", PictureFormat::Webp,
                         VImage::option()->set("Q", c.quality));

    const VImage ours = testing::Inspect(dir / "result.webp");
    const VImage theirs = testing::Inspect(dir / "libvips.webp");
    ASSERT_EQ(ours.bands(), c.alpha ? 4 : 3);
    ASSERT_EQ(theirs.bands(), ours.bands());
    EXPECT_EQ((ours - theirs).abs().max(), 0);
    EXPECT_GT((ours - testing::Inspect(dir / "source.png")).abs().max(), 0) << "nothing was lost: not a lossy WebP";
  }
}

// A bitmap result is the one the program has always written, whatever the source kept,
// but for the resolution in its header: the camera photo's upright 200 x 300 dots an
// inch, 7874 and 11811 pixels a metre.
TEST(BitmapResult, IsWrittenByteForByteAsBefore) {
  testing::TempDir dir;
  const LoadedPicture loaded = PictureReader(CameraPhoto(dir.path()).string()).Decode();
  SavePicture(loaded.picture, loaded.extras, (dir / "with_extras.bmp").string(), {PictureFormat::Bmp, 95});
  std::vector<std::uint8_t> plain;
  EncodeBmp24(loaded.picture, [&](std::span<const std::uint8_t> bytes) { plain.insert(plain.end(), bytes.begin(), bytes.end()); });
  for (const auto& [at, value] : {std::pair{38, 7874}, std::pair{42, 11811}})
    for (int i = 0; i < 4; ++i) plain[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  EXPECT_EQ(testing::ReadFile(dir / "with_extras.bmp"), plain);
}

TEST(JpegResult, QualityDecidesItsSize) {
  testing::TempDir dir;
  const Picture picture = LoadPicture(CameraPhoto(dir.path()).string());
  SavePicture(picture, {}, (dir / "low.jpg").string(), {PictureFormat::Jpeg, 20});
  SavePicture(picture, {}, (dir / "high.jpg").string(), {PictureFormat::Jpeg, 100});
  EXPECT_LT(fs::file_size(dir / "low.jpg"), fs::file_size(dir / "high.jpg"));
}

// A photo result is written as a bitmap is: a link at its path is replaced, never written
// through, and nothing but the result is left in the folder.
TEST(PhotoResult, ReplacesALinkInsteadOfWritingThroughIt) {
  testing::TempDir dir;
  testing::WriteFile(dir / "target.txt", {'k', 'e', 'e', 'p'});
  fs::create_symlink(dir / "target.txt", dir / "result.png");
  const Picture picture = LoadPicture(CameraPhoto(dir.path()).string());
  SavePicture(picture, {}, (dir / "result.png").string(), {PictureFormat::Png, 95});

  EXPECT_FALSE(fs::is_symlink(dir / "result.png"));
  EXPECT_EQ(SniffPictureFormat(testing::ReadFile(dir / "result.png")), PictureFormat::Png);
  EXPECT_EQ(testing::ReadFile(dir / "target.txt"), (std::vector<std::uint8_t>{'k', 'e', 'e', 'p'}));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 3);  // camera.jpg, target.txt, result.png
}

// What the saver refuses is named with the file, and leaves no file behind.
TEST(PhotoResult, ASaverFailureNamesTheFileAndLeavesNothing) {
  testing::TempDir dir;
  const Picture too_wide(20000, 1);  // beyond WebP's 16383 pixels
  const std::string path = (dir / "wide.webp").string();
  try {
    SavePicture(too_wide, {}, path, {PictureFormat::Webp, 95});
    ADD_FAILURE() << "saved";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Cannot save \"" + path + "\": ", 0), 0u) << e.what();
  }
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace
}  // namespace orvex
