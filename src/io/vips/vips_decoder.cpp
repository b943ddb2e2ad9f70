#include "io/vips/vips_decoder.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>

#include "io/load_error.h"
#include "io/sample_depth.h"
#include "io/vips/vips_library.h"
#include "io/vips/vips_memory.h"
#include "io/vips/vips_metadata.h"

namespace orvex::vips_codec {
namespace {

using vips::VImage;

// libjpeg reports damaged entropy-coded data only as warnings ("Corrupt JPEG data: ...")
// and goes on with grey blocks; the other loaders raise an error for whatever they cannot
// decode, and warn of things that do no harm (an unknown TIFF tag, a PNG text chunk).
VipsFailOn FailureLevel(PictureFormat format) {
  return format == PictureFormat::Jpeg ? VIPS_FAIL_ON_WARNING : VIPS_FAIL_ON_ERROR;
}

// The header only: libvips decodes on demand. Each format through its own loader, so
// that nothing but the loaders of the formats Orvex reads ever sees the file.
VImage LoadHeader(const vips::VSource& source, PictureFormat format) {
  vips::VOption* options =
      VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL)->set("fail_on", FailureLevel(format));
  switch (format) {
    case PictureFormat::Jpeg: return VImage::jpegload_source(source, options);
    case PictureFormat::Png: return VImage::pngload_source(source, options);
    case PictureFormat::Tiff: return VImage::tiffload_source(source, options);
    case PictureFormat::Webp: return VImage::webpload_source(source, options);
    case PictureFormat::Heif: return VImage::heifload_source(source, options);
    case PictureFormat::Bmp: break;
  }
  delete options;
  throw vips::VError("bitmaps are read by Orvex's own decoder");
}

// libheif turns and mirrors a HEIF image itself, as its own transform boxes say, which
// is what counts: an EXIF orientation inside a HEIF file is to be ignored.
Orientation OrientationOf(const VImage& image, PictureFormat format) {
  if (format == PictureFormat::Heif || image.get_typeof(VIPS_META_ORIENTATION) == 0) return Orientation(1);
  return Orientation(image.get_int(VIPS_META_ORIENTATION));
}

// The colours in sRGB: one band (gray) or three, 16 bits a sample when the source has
// them, 8 otherwise.
VImage ColoursInSrgb(VImage colour, bool sixteen_bits) {
  const bool cmyk = colour.interpretation() == VIPS_INTERPRETATION_CMYK;
  if (colour.get_typeof(VIPS_META_ICC_NAME) != 0 || cmyk) {
    try {
      // The embedded profile, or for a CMYK photo without one libvips's standard CMYK
      // profile. Relative colorimetric: the colours sRGB can show stay as they were.
      return colour.icc_transform("srgb", VImage::option()
                                              ->set("embedded", true)
                                              ->set("input_profile", cmyk ? "cmyk" : "srgb")
                                              ->set("intent", VIPS_INTENT_RELATIVE)
                                              ->set("depth", sixteen_bits ? 16 : 8));
    } catch (const vips::VError&) {
      // A profile that cannot be applied (damaged, or made for other channels) is
      // ignored, as viewers ignore it: the colours are taken as sRGB.
      ClearVipsError();
      if (cmyk) throw;
    }
  }
  switch (colour.interpretation()) {
    case VIPS_INTERPRETATION_sRGB:
    case VIPS_INTERPRETATION_RGB:
    case VIPS_INTERPRETATION_RGB16:
    case VIPS_INTERPRETATION_B_W:
    case VIPS_INTERPRETATION_GREY16:
    case VIPS_INTERPRETATION_MULTIBAND:
      return colour;  // untagged: taken as sRGB
    default:
      // CIELAB and the like, as TIFF can store them.
      return colour.colourspace(sixteen_bits ? VIPS_INTERPRETATION_RGB16 : VIPS_INTERPRETATION_sRGB);
  }
}

// What the decoding pass writes into: the upright picture and alpha plane.
struct CopyTarget {
  Picture* picture = nullptr;
  std::uint8_t* alpha = nullptr;  // null for an opaque photo
  Orientation orientation;
  int stored_width = 0;
  int stored_height = 0;
  int colour_bands = 3;  // 1 (gray) or 3
  bool sixteen_bits = false;
};

inline std::uint8_t Eight(std::uint8_t v) { return v; }
inline std::uint8_t Eight(std::uint16_t v) { return EightBitSample(v); }

template <typename Sample>
void CopyRow(const CopyTarget& to, const VipsPel* row_bytes, int y) {
  const auto* row = reinterpret_cast<const Sample*>(row_bytes);
  const int width = to.stored_width;
  const Orientation::Point first = to.orientation.Upright(0, y, to.stored_width, to.stored_height);
  const Orientation::Point second = to.orientation.Upright(1, y, to.stored_width, to.stored_height);
  const std::ptrdiff_t line = static_cast<std::ptrdiff_t>(to.picture->bytes_per_line());
  const int upright_width = to.orientation.ExchangesSides() ? to.stored_height : to.stored_width;
  // The upright places of a stored row lie on one line, one step apart.
  const std::ptrdiff_t colour_step = 3 * (second.x - first.x) + line * (second.y - first.y);
  const std::ptrdiff_t alpha_step = (second.x - first.x) + std::ptrdiff_t{upright_width} * (second.y - first.y);
  std::uint8_t* colour = to.picture->row(first.y) + 3 * std::ptrdiff_t{first.x};
  std::uint8_t* alpha = to.alpha ? to.alpha + std::ptrdiff_t{first.y} * upright_width + first.x : nullptr;
  const int bands = to.colour_bands + (alpha ? 1 : 0);
  for (int x = 0; x < width; ++x, row += bands) {
    if (to.colour_bands == 1) {
      colour[0] = colour[1] = colour[2] = Eight(row[0]);
    } else {
      colour[0] = Eight(row[2]);  // pictures are blue, green, red
      colour[1] = Eight(row[1]);
      colour[2] = Eight(row[0]);
    }
    if (alpha) {
      *alpha = Eight(row[to.colour_bands]);
      alpha += alpha_step;
    }
    if (x + 1 < width) colour += colour_step;
  }
}

// Called by libvips for each strip of rows, in order, on one of its threads.
int CopyStrip(VipsRegion* region, VipsRect* area, void* data) {
  const auto& to = *static_cast<const CopyTarget*>(data);
  for (int y = area->top; y < area->top + area->height; ++y) {
    const VipsPel* row = VIPS_REGION_ADDR(region, area->left, y);
    if (to.sixteen_bits) CopyRow<std::uint16_t>(to, row, y);
    else CopyRow<std::uint8_t>(to, row, y);
  }
  return 0;
}

}  // namespace

VipsPhotoDecoder::VipsPhotoDecoder(std::shared_ptr<const ByteSource> file, PictureFormat format,
                                   std::string file_name)
    : file_name_(std::move(file_name)), file_bytes_(file->size()), source_(std::move(file)) {
  RequireVips();
  ClearVipsError();
  try {
    image_ = LoadHeader(source_.source(), format);
  } catch (const vips::VError&) {
    source_.ThrowIfReadFailed();
    Fail("not a " + std::string(PictureFormatName(format)) + " file Orvex can read (" + TakeVipsError() + ")");
  }
  orientation_ = OrientationOf(image_, format);
  header_.format = format;
  header_.width = orientation_.ExchangesSides() ? image_.height() : image_.width();
  header_.height = orientation_.ExchangesSides() ? image_.width() : image_.height();
  header_.has_alpha = image_.has_alpha();
  header_.decoding_bytes = DecodingBytes(image_, format, file_bytes_);
}

void VipsPhotoDecoder::Fail(const std::string& what) const { throw LoadError(file_name_, what); }

LoadedPicture VipsPhotoDecoder::Decode() {
  const VImage stored = image_;
  LoadedPicture loaded;
  CopyTarget target;
  try {
    loaded.picture = Picture(header_.width, header_.height);
    if (header_.has_alpha)
      loaded.extras.alpha.resize(static_cast<std::size_t>(header_.width) * static_cast<std::size_t>(header_.height));
  } catch (const std::bad_alloc&) {
    Fail("not enough memory for " + std::to_string(header_.width) + " x " + std::to_string(header_.height) +
         " pixels");
  }
  ClearVipsError();
  const ThreadBuffersRelease release;
  try {
    const bool sixteen_bits = stored.format() == VIPS_FORMAT_USHORT;
    const int bands = stored.bands();
    VImage colour = header_.has_alpha ? stored.extract_band(0, VImage::option()->set("n", bands - 1)) : stored;
    colour = ColoursInSrgb(colour, sixteen_bits);
    // Gray with a band libvips does not take for alpha keeps its gray; more than three
    // colour bands keep the first three.
    if (colour.bands() == 2) colour = colour[0];
    if (colour.bands() > 3) colour = colour.extract_band(0, VImage::option()->set("n", 3));
    const VipsBandFormat samples = sixteen_bits ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR;
    if (colour.format() != samples) colour = colour.cast(samples);
    VImage work = colour;
    if (header_.has_alpha) {
      VImage alpha = stored[bands - 1];
      if (alpha.format() != samples) alpha = alpha.cast(samples);
      work = colour.bandjoin(alpha);
    }
    target = {&loaded.picture, header_.has_alpha ? loaded.extras.alpha.data() : nullptr, orientation_,
              stored.width(), stored.height(), colour.bands(), sixteen_bits};
    if (vips_sink_disc(work.get_image(), CopyStrip, &target) != 0) throw vips::VError();
  } catch (const vips::VError&) {
    source_.ThrowIfReadFailed();
    Fail("the " + std::string(PictureFormatName(header_.format)) + " data are damaged or cut short (" +
         TakeVipsError() + ")");
  }
  loaded.extras.source_format = header_.format;
  CopyMetadata(stored, header_.format, orientation_, loaded.extras);
  return loaded;
}

}  // namespace orvex::vips_codec
