/*
 * Builds the photo test data and judges results without the reader under test. Pixel samples
 * become libvips images that can be tagged with EXIF or ICC blocks and saved, while TIFF files and
 * EXIF blocks are laid out byte by byte, and PNG and JPEG headers are patched in place. Expected
 * colours come from matrix arithmetic that shares its primaries and curve constants with the lcms2
 * profiles but none of lcms2's code. ImageFromSamples and Inspect start libvips themselves;
 * helpers that take an image rely on it having been started already. Bad input that is checked for
 * ends in std::runtime_error.
 */
#include "photo_fixtures.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace orvex::testing {

using vips::VImage;

void StartVips() {
  // The static runs VIPS_INIT on the first call only and remembers its result, so after a failed
  // start each later call throws too.
  static const bool started = VIPS_INIT("orvex-tests") == 0;
  if (!started) throw std::runtime_error("libvips does not start");
}

VImage ImageFromSamples(int width, int height, int bands, const std::vector<int>& samples, bool sixteen_bits,
                        VipsInterpretation interpretation) {
  StartVips();
  // The cast comes first so that the whole product is computed in size_t rather than int.
  if (samples.size() != static_cast<std::size_t>(width) * height * bands)
    throw std::runtime_error("wrong number of samples");
  const std::size_t sample_bytes = sixteen_bits ? 2 : 1;
  std::vector<std::uint8_t> memory(samples.size() * sample_bytes);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (sixteen_bits) {
      const auto v = static_cast<std::uint16_t>(samples[i]);
      // The two bytes are copied in the machine's own order, which is how libvips reads
      // VIPS_FORMAT_USHORT from memory.
      std::memcpy(memory.data() + 2 * i, &v, 2);
    } else {
      // Only the low 8 bits are kept, so a sample outside 0 to 255 is stored as another value.
      memory[i] = static_cast<std::uint8_t>(samples[i]);
    }
  }
  VImage image = VImage::new_from_memory(memory.data(), memory.size(), width, height, bands,
                                         sixteen_bits ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR);
  // Copied into an image of its own: the samples' memory goes with this function.
  return image.copy(VImage::option()->set("interpretation", interpretation)).copy_memory();
}

// The values stay within 0 to 255 up to block (4, 3), which gives 240, 240, 20. Further out a
// channel can leave that range, and the pixel stored by BlockImage then differs from the numbers
// returned here.
std::array<int, 3> BlockColour(int bx, int by) { return {40 + 50 * bx, 30 + 70 * by, 200 - 30 * bx - 20 * by}; }

// Integer division by 8 finds the block of a pixel: (9, 3) lies in block (1, 0) and gets 90, 30,
// 170. The 8-pixel blocks line up with the blocks JPEG codes.
VImage BlockImage(int blocks_across, int blocks_down) {
  const int width = 8 * blocks_across;
  const int height = 8 * blocks_down;
  std::vector<int> samples;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c : BlockColour(x / 8, y / 8)) samples.push_back(c);
  return ImageFromSamples(width, height, 3, samples, false, VIPS_INTERPRETATION_sRGB);
}

// Saves the image as a JPEG in memory, loads that back and takes over the EXIF block libvips
// wrote. Only the block is carried over; the pixels stay those of the image given, without JPEG
// loss.
VImage WithExif(const VImage& image) {
  void* buffer = nullptr;
  std::size_t size = 0;
  image.write_to_buffer(".jpg", &buffer, &size);
  // libvips reads from this buffer without copying it, so it may be freed only after the EXIF
  // block has been copied out.
  const VImage with_block = VImage::new_from_buffer(buffer, size, "");
  std::size_t length = 0;
  const void* exif = with_block.get_blob(VIPS_META_EXIF_NAME, &length);
  VImage copy = image.copy();
  // The block belongs to with_block, so the result gets a copy of its own.
  vips_image_set_blob_copy(copy.get_image(), VIPS_META_EXIF_NAME, exif, length);
  g_free(buffer);
  return copy;
}

void SaveFixture(const VImage& image, const std::filesystem::path& path, PictureFormat format,
                 vips::VOption* options) {
  const std::string name = path.string();
  switch (format) {
    case PictureFormat::Jpeg: image.jpegsave(name.c_str(), options); return;
    case PictureFormat::Png: image.pngsave(name.c_str(), options); return;
    case PictureFormat::Tiff: image.tiffsave(name.c_str(), options); return;
    case PictureFormat::Webp: image.webpsave(name.c_str(), options); return;
    case PictureFormat::Heif: image.heifsave(name.c_str(), options); return;
    case PictureFormat::Bmp: break;
  }
  // The libvips savers take ownership of the options and free them; this path calls no saver, so
  // it frees them itself.
  delete options;
  throw std::runtime_error("no libvips saver for bitmaps");
}

VImage Inspect(const std::filesystem::path& path) {
  StartVips();
  // Decoding is lazy in libvips; copy_memory forces all pixels to be read here, so a damaged file
  // fails in this call and not at a later pixel.
  return VImage::new_from_file(path.string().c_str()).copy_memory();
}

std::array<int, 4> PixelOf(const VImage& image, int x, int y) {
  const std::vector<double> values = image.getpoint(x, y);
  std::array<int, 4> pixel{0, 0, 0, 255};
  // One or two bands mean grey, with alpha as the second: {90, 128} becomes 90, 90, 90, 128. With
  // three bands the alpha keeps its initial 255.
  if (values.size() <= 2) {
    pixel = {static_cast<int>(values[0]), static_cast<int>(values[0]), static_cast<int>(values[0]),
             values.size() == 2 ? static_cast<int>(values[1]) : 255};
  } else {
    for (std::size_t i = 0; i < std::min<std::size_t>(values.size(), 4); ++i) pixel[i] = static_cast<int>(values[i]);
  }
  return pixel;
}

std::array<int, 3> PixelOf(const Picture& picture, int x, int y) {
  const std::uint8_t* bgr = picture.row(y) + 3 * static_cast<std::size_t>(x);
  return {bgr[2], bgr[1], bgr[0]};
}

namespace {

struct ProfileFree {
  void operator()(void* profile) const { cmsCloseProfile(profile); }
};
struct CurveFree {
  void operator()(cmsToneCurve* curve) const { cmsFreeToneCurve(curve); }
};

// Writes an RGB profile with a D65 white point and the same tone curve for all three channels. The
// curve stays owned by the caller.
std::vector<std::uint8_t> RgbProfile(const Primaries& p, const std::unique_ptr<cmsToneCurve, CurveFree>& curve,
                                     const char* description) {
  const cmsCIExyY white{0.3127, 0.3290, 1.0};
  const cmsCIExyYTRIPLE primaries{{p.rx, p.ry, 1.0}, {p.gx, p.gy, 1.0}, {p.bx, p.by, 1.0}};
  cmsToneCurve* curves[3] = {curve.get(), curve.get(), curve.get()};
  const std::unique_ptr<void, ProfileFree> profile(cmsCreateRGBProfile(&white, &primaries, curves));
  if (!profile) throw std::runtime_error("lcms2 made no profile");
  cmsMLU* text = cmsMLUalloc(nullptr, 1);
  cmsMLUsetASCII(text, "en", "US", description);
  cmsWriteTag(profile.get(), cmsSigProfileDescriptionTag, text);
  // cmsWriteTag stores a duplicate of the text, so the original is freed here.
  cmsMLUfree(text);
  cmsUInt32Number size = 0;
  // The first call, with no buffer, only reports the size needed; the second fills the vector.
  cmsSaveProfileToMem(profile.get(), nullptr, &size);
  std::vector<std::uint8_t> bytes(size);
  cmsSaveProfileToMem(profile.get(), bytes.data(), &size);
  return bytes;
}

}  // namespace

std::vector<std::uint8_t> AdobeRgbProfile() {
  const std::unique_ptr<cmsToneCurve, CurveFree> gamma(cmsBuildGamma(nullptr, 563.0 / 256.0));
  return RgbProfile(kAdobeRgb, gamma, "Adobe RGB (1998) made for the tests");
}

std::vector<std::uint8_t> DisplayP3Profile() {
  // The sRGB curve: type 4, Y = ((a X + b)^g for X >= d, c X below.
  const double parameters[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
  const std::unique_ptr<cmsToneCurve, CurveFree> curve(cmsBuildParametricToneCurve(nullptr, 4, parameters));
  return RgbProfile(kDisplayP3, curve, "Display P3 made for the tests");
}

// The exponent, 2.19921875, must stay equal to the gamma in AdobeRgbProfile, or the expected
// colours no longer fit the profile.
double AdobeRgbDecode(double v) { return std::pow(v, 563.0 / 256.0); }
// The same curve as the parameters in DisplayP3Profile: linear up to 0.04045, a power above it.
// Takes v from 0 to 1.
double SrgbDecode(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }

namespace {

using Matrix = std::array<std::array<double, 3>, 3>;

// Divides the matrix of cofactors, transposed, by the determinant. The determinant must not be
// zero, which holds for primaries that do not lie on one line.
Matrix Inverse(const Matrix& m) {
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  Matrix r{};
  r[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
  r[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
  r[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
  r[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
  r[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
  r[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
  r[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
  r[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
  r[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
  return r;
}

std::array<double, 3> Times(const Matrix& m, const std::array<double, 3>& v) {
  std::array<double, 3> r{};
  for (int i = 0; i < 3; ++i) r[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
  return r;
}

// Linear RGB to XYZ for these primaries and D65 white.
Matrix ToXyz(const Primaries& p) {
  // Turns a chromaticity into XYZ with Y = 1. The white point 0.3127, 0.3290 gives about 0.950, 1,
  // 1.089.
  const auto column = [](double x, double y) { return std::array<double, 3>{x / y, 1.0, (1 - x - y) / y}; };
  const std::array<double, 3> r = column(p.rx, p.ry), g = column(p.gx, p.gy), b = column(p.bx, p.by);
  const Matrix unscaled{{{r[0], g[0], b[0]}, {r[1], g[1], b[1]}, {r[2], g[2], b[2]}}};
  const std::array<double, 3> white = column(0.3127, 0.3290);
  // Finds how much of each primary adds up to the white, so that RGB 1, 1, 1 maps exactly to D65
  // once the columns are scaled.
  const std::array<double, 3> scale = Times(Inverse(unscaled), white);
  Matrix m{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[i][j] = unscaled[i][j] * scale[j];
  return m;
}

double SrgbEncode(double v) {
  // Colours outside the sRGB gamut give linear values below 0 or above 1; they are clipped here,
  // which also keeps pow from a negative base.
  v = std::clamp(v, 0.0, 1.0);
  return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
}

}  // namespace

// Goes from levels to linear light, to XYZ, to linear sRGB and back to levels. Both spaces have
// the same white, so no chromatic adaptation is needed between the matrices. The levels are not
// rounded, so a comparison needs a tolerance.
std::array<double, 3> SrgbOf(const std::array<int, 3>& colour, const Primaries& primaries,
                             double (*decode)(double)) {
  std::array<double, 3> linear{};
  for (int c = 0; c < 3; ++c) linear[c] = decode(colour[c] / 255.0);
  const std::array<double, 3> xyz = Times(ToXyz(primaries), linear);
  const std::array<double, 3> srgb_linear = Times(Inverse(ToXyz({0.64, 0.33, 0.30, 0.60, 0.15, 0.06})), xyz);
  std::array<double, 3> levels{};
  for (int c = 0; c < 3; ++c) levels[c] = 255 * SrgbEncode(srgb_linear[c]);
  return levels;
}

namespace {

// The CRC that PNG chunks carry, worked out bit by bit from the reflected polynomial, starting
// from all ones and inverted at the end.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    // The subtraction makes a mask of all ones when the low bit is set and zero otherwise, so the
    // polynomial is applied without a branch.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Overwrites bytes in place, highest first: 0x0102 in 2 bytes gives 01 02. The caller makes sure
// the room is there.
void PutBigEndian(std::uint8_t* at, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * (bytes - 1 - i)));
}

}  // namespace

void ClaimPngSize(std::vector<std::uint8_t>& png, std::uint32_t width, std::uint32_t height) {
  // Signature (8), then the IHDR chunk: length (4), "IHDR", width, height, ..., its CRC
  // over type and data (17 bytes).
  PutBigEndian(png.data() + 16, width, 4);
  PutBigEndian(png.data() + 20, height, 4);
  // Must come after both sizes are written, since the sum covers bytes 12 to 28, which include
  // them.
  PutBigEndian(png.data() + 29, Crc32(png.data() + 12, 17), 4);
}

void ClaimJpegSize(std::vector<std::uint8_t>& jpeg, std::uint16_t width, std::uint16_t height) {
  // Segments from the start on: FF, marker, length (2) including itself. A frame header
  // (SOF0..SOF2) holds precision (1), height (2), width (2).
  for (std::size_t at = 2; at + 9 < jpeg.size();) {
    if (jpeg[at] != 0xFF) throw std::runtime_error("not a JPEG segment");
    const std::uint8_t marker = jpeg[at + 1];
    if (marker >= 0xC0 && marker <= 0xC2) {
      PutBigEndian(jpeg.data() + at + 5, height, 2);
      PutBigEndian(jpeg.data() + at + 7, width, 2);
      return;
    }
    // The length counts its own two bytes but not the marker's: a segment at 2 with length 16 is
    // followed by one at 20.
    at += 2 + (std::size_t{jpeg[at + 2]} << 8 | jpeg[at + 3]);
  }
  throw std::runtime_error("no JPEG frame header");
}

int MaxDifference(const Picture& a, const Picture& b) {
  if (a.width() != b.width() || a.height() != b.height()) throw std::runtime_error("pictures of different sizes");
  int largest = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int i = 0; i < 3 * a.width(); ++i) largest = std::max(largest, std::abs(int{a.row(y)[i]} - int{b.row(y)[i]}));
  return largest;
}

std::vector<std::uint8_t> Truncated(const std::vector<std::uint8_t>& file, double fraction) {
  // The length is rounded down: half of 1001 bytes is 500. The fraction must lie between 0 and 1.
  return {file.begin(), file.begin() + static_cast<std::ptrdiff_t>(file.size() * fraction)};
}

VImage WithSrgbProfile(const VImage& image) {
  VipsBlob* blob = nullptr;
  if (vips_profile_load("srgb", &blob, nullptr) != 0 || !blob) throw std::runtime_error("libvips has no sRGB profile");
  std::size_t length = 0;
  const void* data = vips_blob_get(blob, &length);
  VImage tagged = image.copy();
  vips_image_set_blob_copy(tagged.get_image(), VIPS_META_ICC_NAME, data, length);
  // The profile has been copied into the image by now, so the reference to libvips's blob can be
  // dropped.
  vips_area_unref(VIPS_AREA(blob));
  return tagged;
}

namespace {

void PutLittleEndian(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// One directory entry of a little-endian TIFF: tag, type (3 short, 4 long), count 1, value.
void PutEntry(std::vector<std::uint8_t>& out, std::uint16_t tag, std::uint16_t type, std::uint32_t value) {
  PutLittleEndian(out, tag, 2);
  PutLittleEndian(out, type, 2);
  PutLittleEndian(out, 1, 4);
  // The value field has four bytes, and a short sits in the first two, so two zero bytes fill it
  // up. Every entry is thus 12 bytes long, which the offset sums rely on.
  PutLittleEndian(out, value, type == 3 ? 2 : 4);
  if (type == 3) PutLittleEndian(out, 0, 2);
}

}  // namespace

// Each page is written as pixels, bit depths, then directory. `link` is the place of the four
// bytes that must point to the next directory; they are written as zero and patched when that
// directory's position is known. The last stays zero, which ends the chain.
std::vector<std::uint8_t> MultiPageTiff(const std::vector<VImage>& pages) {
  std::vector<std::uint8_t> file = {'I', 'I', 42, 0};
  const std::size_t first_link = file.size();
  PutLittleEndian(file, 0, 4);
  std::size_t link = first_link;
  for (const VImage& page : pages) {
    if (page.bands() != 3 || page.format() != VIPS_FORMAT_UCHAR) throw std::runtime_error("pages are 8-bit RGB");
    std::size_t size = 0;
    void* pixels = page.write_to_memory(&size);
    const std::size_t data_at = file.size();
    file.insert(file.end(), static_cast<std::uint8_t*>(pixels), static_cast<std::uint8_t*>(pixels) + size);
    g_free(pixels);
    const std::size_t bits_at = file.size();
    for (int i = 0; i < 3; ++i) PutLittleEndian(file, 8, 2);
    // TIFF wants directories at even offsets. An 8 x 8 page has 192 bytes of pixels at 8 and bit
    // depths at 200, so its directory begins at 206 without padding.
    if (file.size() % 2) file.push_back(0);
    const auto directory = static_cast<std::uint32_t>(file.size());
    for (int i = 0; i < 4; ++i) file[link + i] = static_cast<std::uint8_t>(directory >> (8 * i));
    const auto width = static_cast<std::uint32_t>(page.width());
    const auto height = static_cast<std::uint32_t>(page.height());
    // The number of entries that follow; it must change with them, and the entries must stay in
    // ascending order of tag.
    PutLittleEndian(file, 10, 2);
    PutEntry(file, 256, 4, width);
    PutEntry(file, 257, 4, height);
    // Bits a sample: three values, stored apart.
    PutLittleEndian(file, 258, 2);
    PutLittleEndian(file, 3, 2);
    PutLittleEndian(file, 3, 4);
    // Three shorts take six bytes and do not fit the value field, so the entry holds their offset
    // instead.
    PutLittleEndian(file, static_cast<std::uint32_t>(bits_at), 4);
    PutEntry(file, 259, 3, 1);  // no compression
    PutEntry(file, 262, 3, 2);  // RGB
    PutEntry(file, 273, 4, static_cast<std::uint32_t>(data_at));
    PutEntry(file, 277, 3, 3);
    // All rows form a single strip, so one offset and one byte count are enough.
    PutEntry(file, 278, 4, height);
    PutEntry(file, 279, 4, static_cast<std::uint32_t>(size));
    PutEntry(file, 284, 3, 1);  // samples interleaved
    link = file.size();
    PutLittleEndian(file, 0, 4);
  }
  return file;
}

std::vector<std::uint8_t> ExifWithThumbnail(int orientation, const std::vector<std::uint8_t>& thumbnail) {
  std::vector<std::uint8_t> exif = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0};
  // Offsets count from the TIFF header, six bytes in. The first directory at 8: one
  // entry; the second at 8 + 2 + 12 + 4 = 26: three; the thumbnail at 26 + 2 + 36 + 4.
  PutLittleEndian(exif, 8, 4);
  PutLittleEndian(exif, 1, 2);
  // The only entry of the first directory, the orientation.
  PutEntry(exif, 0x0112, 3, static_cast<std::uint32_t>(orientation));
  // Links to the second directory, at 26; a new entry in the first would move it and the thumbnail
  // by 12 each.
  PutLittleEndian(exif, 26, 4);
  PutLittleEndian(exif, 3, 2);
  PutEntry(exif, 0x0103, 3, 6);  // JPEG compression
  // The thumbnail's offset, the 68 that the sum above comes to, followed by its length.
  PutEntry(exif, 0x0201, 4, 68);
  PutEntry(exif, 0x0202, 4, static_cast<std::uint32_t>(thumbnail.size()));
  PutLittleEndian(exif, 0, 4);
  exif.insert(exif.end(), thumbnail.begin(), thumbnail.end());
  return exif;
}

namespace {

// Where the pHYs chunk of `png` begins, or its size.
std::size_t PhysChunk(const std::vector<std::uint8_t>& png) {
  for (std::size_t at = 8; at + 8 <= png.size();) {
    const std::string type(png.begin() + static_cast<std::ptrdiff_t>(at + 4), png.begin() + static_cast<std::ptrdiff_t>(at + 8));
    // A whole pHYs chunk is 21 bytes: length 4, type 4, data 9, check sum 4. One cut short is not
    // accepted, so the caller can write to all of it.
    if (type == "pHYs" && at + 21 <= png.size()) return at;
    // The length counts the data only, so 12 is added for length, type and check sum: IHDR at 8
    // with 13 bytes leads to 33.
    at += 12 + (std::uint32_t{png[at]} << 24 | std::uint32_t{png[at + 1]} << 16 | std::uint32_t{png[at + 2]} << 8 | png[at + 3]);
  }
  return png.size();
}

}  // namespace

void SetPngPixelsPerMetre(std::vector<std::uint8_t>& png, std::uint32_t x, std::uint32_t y) {
  const std::size_t at = PhysChunk(png);
  if (at == png.size()) throw std::runtime_error("the PNG has no pHYs chunk");
  PutBigEndian(png.data() + at + 8, x, 4);
  PutBigEndian(png.data() + at + 12, y, 4);
  png[at + 16] = 1;  // metres
  // Sums the type and the nine data bytes, so it has to follow the writes to both numbers and the
  // unit.
  PutBigEndian(png.data() + at + 17, Crc32(png.data() + at + 4, 13), 4);
}

std::array<std::uint32_t, 2> PngPixelsPerMetre(const std::vector<std::uint8_t>& png) {
  const auto number = [&](std::size_t at) {
    return std::uint32_t{png[at]} << 24 | std::uint32_t{png[at + 1]} << 16 | std::uint32_t{png[at + 2]} << 8 | png[at + 3];
  };
  for (std::size_t at = 8; at + 8 <= png.size();) {
    const std::string type(png.begin() + static_cast<std::ptrdiff_t>(at + 4), png.begin() + static_cast<std::ptrdiff_t>(at + 8));
    // The unit byte is not looked at; the two numbers are returned as they stand.
    if (type == "pHYs" && at + 17 <= png.size()) return {number(at + 8), number(at + 12)};
    at += 12 + number(at);
  }
  return {0, 0};
}

}  // namespace orvex::testing
