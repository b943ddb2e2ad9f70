#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <vips/vips8>

#include "io/picture.h"
#include "io/picture_format.h"

namespace orvex::testing {

// Photo fixtures made in the tests with libvips itself, and the means of looking at what
// Orvex wrote without Orvex's reader.

// Starts libvips for the test process (once).
void StartVips();

// An image of `bands` bands from samples given row by row from the top, 8 bits a sample,
// or 16 when `sixteen_bits`; `interpretation` says how libvips takes the bands.
vips::VImage ImageFromSamples(int width, int height, int bands, const std::vector<int>& samples,
                              bool sixteen_bits, VipsInterpretation interpretation);

// A width x height picture of blocks of 8 x 8 pixels, each of one colour that tells its
// place, so that a turn or a mirror shows and a JPEG keeps every block's colour.
vips::VImage BlockImage(int blocks_across, int blocks_down);

// The colour of block (bx, by) of BlockImage: red, green, blue.
std::array<int, 3> BlockColour(int bx, int by);

// `image` with an EXIF block of its own, made by libvips: its PNG saver writes the
// orientation only into a block the image already has.
vips::VImage WithExif(const vips::VImage& image);

// `image` tagged with libvips's sRGB profile, as a photo saved by most programs is.
vips::VImage WithSrgbProfile(const vips::VImage& image);

// A TIFF file of several pages, each an 8-bit RGB image as given, uncompressed, in order.
std::vector<std::uint8_t> MultiPageTiff(const std::vector<vips::VImage>& pages);

// An EXIF block stating `orientation`, with a second directory holding `thumbnail` (a
// JPEG file) as the EXIF thumbnail, as cameras write it.
std::vector<std::uint8_t> ExifWithThumbnail(int orientation, const std::vector<std::uint8_t>& thumbnail);

// The pixels a metre across and down of a PNG file's pHYs chunk ({0, 0} without one),
// and the chunk made to state others (its check sum made again).
std::array<std::uint32_t, 2> PngPixelsPerMetre(const std::vector<std::uint8_t>& png);
void SetPngPixelsPerMetre(std::vector<std::uint8_t>& png, std::uint32_t x, std::uint32_t y);

// Saves `image` at `path` in `format` with libvips's saver for it (keeping its metadata).
// `options` are the saver's.
void SaveFixture(const vips::VImage& image, const std::filesystem::path& path, PictureFormat format,
                 vips::VOption* options = nullptr);

// Loads the file at `path` with libvips, for checking results.
vips::VImage Inspect(const std::filesystem::path& path);

// The red, green, blue of pixel (x, y) of an 8-bit image, and its alpha (255 without).
std::array<int, 4> PixelOf(const vips::VImage& image, int x, int y);

// The blue, green, red of pixel (x, y) of a picture, as red, green, blue.
std::array<int, 3> PixelOf(const Picture& picture, int x, int y);

// ICC profiles made with lcms2 from their primaries and tone curves.
std::vector<std::uint8_t> AdobeRgbProfile();
std::vector<std::uint8_t> DisplayP3Profile();

// The sRGB levels of an 8-bit colour of a space of these primaries (x, y of red, green,
// blue) and D65 white, whose tone curve is `decode`, worked out here in double precision
// from the definitions, independently of lcms2.
struct Primaries {
  double rx, ry, gx, gy, bx, by;
};
std::array<double, 3> SrgbOf(const std::array<int, 3>& colour, const Primaries& primaries,
                             double (*decode)(double));
double AdobeRgbDecode(double v);
double SrgbDecode(double v);
inline constexpr Primaries kAdobeRgb{0.64, 0.33, 0.21, 0.71, 0.15, 0.06};
inline constexpr Primaries kDisplayP3{0.680, 0.320, 0.265, 0.690, 0.150, 0.060};

// Makes a PNG or a baseline or progressive JPEG claim `width` x `height` in its header
// (a PNG's check sum made again), the rest of the file unchanged.
void ClaimPngSize(std::vector<std::uint8_t>& png, std::uint32_t width, std::uint32_t height);
void ClaimJpegSize(std::vector<std::uint8_t>& jpeg, std::uint16_t width, std::uint16_t height);

// The largest difference between corresponding channel values of two pictures of one size.
int MaxDifference(const Picture& a, const Picture& b);

// `file` cut to `fraction` of its length.
std::vector<std::uint8_t> Truncated(const std::vector<std::uint8_t>& file, double fraction);

}  // namespace orvex::testing
