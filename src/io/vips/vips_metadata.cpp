#include "io/vips/vips_metadata.h"

#include <memory>
#include <string_view>

#include "support/error.h"

namespace orvex::vips_codec {
namespace {

using vips::VImage;

constexpr const char* kResolutionUnit = "resolution-unit";
constexpr std::string_view kExifEntryPrefix = "exif-ifd";
// The thumbnail's own entries: the thumbnail shows the picture before processing and is
// not kept, so neither are they.
constexpr std::string_view kThumbnailEntryPrefix = "exif-ifd1-";
constexpr std::string_view kOrientationEntry = "exif-ifd0-Orientation";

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

}  // namespace

void CopyMetadata(const VImage& loaded, PictureFormat format, Orientation orientation, PictureExtras& extras) {
  VipsImage* image = loaded.get_image();
  extras.exif = Blob(loaded, VIPS_META_EXIF_NAME);
  if (!extras.exif.empty()) {
    const std::unique_ptr<gchar*, FieldNamesFree> names(vips_image_get_fields(image));
    for (gchar** name = names.get(); *name; ++name) {
      const std::string_view field(*name);
      if (!field.starts_with(kExifEntryPrefix) || field.starts_with(kThumbnailEntryPrefix) ||
          field == kOrientationEntry)
        continue;
      const char* text = nullptr;
      if (vips_image_get_string(image, *name, &text) == 0 && text) extras.exif_entries.emplace_back(field, text);
    }
  }
  extras.xmp = Blob(loaded, VIPS_META_XMP_NAME);
  if (IptcIsSound(format)) extras.iptc = Blob(loaded, VIPS_META_IPTC_NAME);
  // libvips gives every image a resolution (1 pixel a millimetre when the file states
  // none); only a stated unit says that the file gave one.
  if (loaded.get_typeof(kResolutionUnit) != 0) {
    extras.resolution_unit = loaded.get_string(kResolutionUnit);
    const bool exchanged = orientation.ExchangesSides();
    extras.x_pixels_per_mm = exchanged ? loaded.yres() : loaded.xres();
    extras.y_pixels_per_mm = exchanged ? loaded.xres() : loaded.yres();
  }
}

void ApplyMetadata(const PictureExtras& extras, PictureFormat format, VImage& image) {
  VipsImage* out = image.get_image();
  SetBlob(image, VIPS_META_EXIF_NAME, extras.exif);
  for (const auto& [name, text] : extras.exif_entries) vips_image_set_string(out, name.c_str(), text.c_str());
  SetBlob(image, VIPS_META_XMP_NAME, extras.xmp);
  if (IptcIsSound(format)) SetBlob(image, VIPS_META_IPTC_NAME, extras.iptc);
  vips_image_set_int(out, VIPS_META_ORIENTATION, 1);
  if (!extras.resolution_unit.empty()) {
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

}  // namespace orvex::vips_codec
