#include "io/vips/vips_metadata.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <string_view>

#include "io/upright_metadata.h"
#include "support/error.h"

// Each of libvips's savers makes the EXIF block again from the image's entries,
// resolution, size and orientation with this function, which libvips exports but does
// not declare. The WebP result is encoded by libwebp itself (webp_encoder.h), and its
// EXIF block is to be the one libvips's saver wrote.
extern "C" int vips__exif_update(VipsImage* image);

namespace orvex::vips_codec {
namespace {

using vips::VImage;

constexpr const char* kResolutionUnit = "resolution-unit";
constexpr std::string_view kExifEntryPrefix = "exif-ifd";
// The thumbnail's own entries: the thumbnail shows the picture before processing and is
// not kept, so neither are they.
constexpr std::string_view kThumbnailEntryPrefix = "exif-ifd1-";
constexpr std::string_view kOrientationEntry = "exif-ifd0-Orientation";
// The resolution the saver writes from the image's own, so that EXIF and the format's
// field agree: the source's entries could say otherwise (a PNG's EXIF 72 dpi beside its
// pHYs chunk's 300).
constexpr std::array<std::string_view, 3> kResolutionEntries{
    "exif-ifd0-XResolution", "exif-ifd0-YResolution", "exif-ifd0-ResolutionUnit"};
// Dots an inch are what photos state; a PNG counts pixels a metre, which say the same.
constexpr const char* kInches = "in";
constexpr double kMillimetresPerMetre = 1000;

bool Dropped(std::string_view field) {
  return !field.starts_with(kExifEntryPrefix) || field.starts_with(kThumbnailEntryPrefix) ||
         field == kOrientationEntry ||
         std::find(kResolutionEntries.begin(), kResolutionEntries.end(), field) != kResolutionEntries.end();
}

std::vector<std::uint8_t> Blob(const VImage& image, const char* name) {
  if (image.get_typeof(name) == 0) return {};
  std::size_t length = 0;
  const auto* data = static_cast<const std::uint8_t*>(image.get_blob(name, &length));
  return {data, data + length};
}

void SetBlob(VImage& image, const char* name, const std::vector<std::uint8_t>& bytes) {
  if (!bytes.empty()) vips_image_set_blob_copy(image.get_image(), name, bytes.data(), bytes.size());
}

struct FieldNamesFree {
  void operator()(gchar** names) const { g_strfreev(names); }
};

// libvips 8.14 takes the length of a TIFF's IPTC block in bytes where TIFF counts it in
// four-byte words, on reading and on writing: the block comes out a quarter long. None is
// better than a broken one.
bool IptcIsSound(PictureFormat format) { return format != PictureFormat::Tiff; }

// An EXIF rational as libvips renders it ("300000/1000 (300.000, Rational, ...)"); 0
// when it is none.
double RationalOf(const VImage& image, const char* entry) {
  if (image.get_typeof(entry) == 0) return 0;
  const std::string text = image.get_string(entry);
  double numerator = 0, denominator = 0;
  if (std::sscanf(text.c_str(), "%lf/%lf", &numerator, &denominator) != 2 || denominator <= 0) return 0;
  return numerator / denominator;
}

constexpr double kMillimetresPerInch = 25.4;
constexpr double kMillimetresPerCentimetre = 10;

// A WebP file states its resolution in its EXIF block alone, whose numbers libvips does
// not take over: pixels a millimetre across and down and the unit, {0, 0, ""} when it
// states none.
std::tuple<double, double, std::string> ExifResolution(const VImage& image) {
  const double x = RationalOf(image, "exif-ifd0-XResolution");
  const double y = RationalOf(image, "exif-ifd0-YResolution");
  if (x <= 0 || y <= 0) return {0, 0, ""};
  // Inches unless the unit says centimetres (3).
  const bool centimetres = image.get_typeof("exif-ifd0-ResolutionUnit") != 0 &&
                           std::string(image.get_string("exif-ifd0-ResolutionUnit")).starts_with("3");
  const double millimetres = centimetres ? kMillimetresPerCentimetre : kMillimetresPerInch;
  return {x / millimetres, y / millimetres, centimetres ? "cm" : kInches};
}

}  // namespace

void CopyMetadata(const VImage& loaded, PictureFormat format, Orientation orientation,
                  const std::optional<PngDensity>& png_density, PictureExtras& extras) {
  VipsImage* image = loaded.get_image();
  extras.exif = ExifWithoutThumbnail(Blob(loaded, VIPS_META_EXIF_NAME));
  if (!extras.exif.empty()) {
    const std::unique_ptr<gchar*, FieldNamesFree> names(vips_image_get_fields(image));
    for (gchar** name = names.get(); *name; ++name) {
      const std::string_view field(*name);
      if (Dropped(field)) continue;
      const char* text = nullptr;
      if (vips_image_get_string(image, *name, &text) == 0 && text) extras.exif_entries.emplace_back(field, text);
    }
  }
  extras.xmp = XmpUpright(Blob(loaded, VIPS_META_XMP_NAME));
  if (IptcIsSound(format)) extras.iptc = Blob(loaded, VIPS_META_IPTC_NAME);
  // libvips gives every image a resolution (1 pixel a millimetre when the file states
  // none); only a stated unit says that the file gave one, or for a PNG its pHYs chunk.
  double x = 0, y = 0;
  if (png_density) {
    extras.resolution_unit = kInches;
    x = png_density->x_pixels_per_metre / kMillimetresPerMetre;
    y = png_density->y_pixels_per_metre / kMillimetresPerMetre;
  } else if (format == PictureFormat::Webp) {
    std::tie(x, y, extras.resolution_unit) = ExifResolution(loaded);
  } else if (loaded.get_typeof(kResolutionUnit) != 0) {
    extras.resolution_unit = loaded.get_string(kResolutionUnit);
    x = loaded.xres();
    y = loaded.yres();
  }
  const bool exchanged = orientation.ExchangesSides();
  extras.x_pixels_per_mm = exchanged ? y : x;
  extras.y_pixels_per_mm = exchanged ? x : y;
}

void ApplyMetadata(const PictureExtras& extras, PictureFormat format, VImage& image) {
  VipsImage* out = image.get_image();
  SetBlob(image, VIPS_META_EXIF_NAME, extras.exif);
  for (const auto& [name, text] : extras.exif_entries) vips_image_set_string(out, name.c_str(), text.c_str());
  SetBlob(image, VIPS_META_XMP_NAME, extras.xmp);
  if (IptcIsSound(format)) SetBlob(image, VIPS_META_IPTC_NAME, extras.iptc);
  vips_image_set_int(out, VIPS_META_ORIENTATION, 1);
  if (!extras.resolution_unit.empty()) {
    // Setting the EXIF block has libvips take its entries apart, resolution included,
    // which the saver would write back over the resolution set here.
    for (const std::string_view entry : kResolutionEntries) vips_image_remove(out, std::string(entry).c_str());
    vips_image_set_string(out, kResolutionUnit, extras.resolution_unit.c_str());
    out->Xres = extras.x_pixels_per_mm;
    out->Yres = extras.y_pixels_per_mm;
  }
  VipsBlob* profile = nullptr;
  if (vips_profile_load("srgb", &profile, nullptr) != 0 || !profile)
    throw Error("libvips has no sRGB profile to embed");
  const std::unique_ptr<VipsArea, decltype(&vips_area_unref)> hold(VIPS_AREA(profile), vips_area_unref);
  std::size_t length = 0;
  const void* data = vips_blob_get(profile, &length);
  vips_image_set_blob_copy(out, VIPS_META_ICC_NAME, data, length);
}

WebpChunks WebpMetadata(const PictureExtras& extras, int width, int height) {
  // An image without pixels: only its header and metadata are looked at.
  VImage header(vips_image_new());
  vips_image_init_fields(header.get_image(), width, height, 3, VIPS_FORMAT_UCHAR, VIPS_CODING_NONE,
                         VIPS_INTERPRETATION_sRGB, 1.0, 1.0);
  ApplyMetadata(extras, PictureFormat::Webp, header);
  if (vips__exif_update(header.get_image()) != 0) throw vips::VError();
  return {Blob(header, VIPS_META_ICC_NAME), Blob(header, VIPS_META_EXIF_NAME), Blob(header, VIPS_META_XMP_NAME)};
}

}  // namespace orvex::vips_codec
