#include "io/vips/vips_decoder.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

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
// that nothing but the loaders of the formats Orvex reads ever sees the file. `page`
// counts a TIFF's pages from 0; the other formats have one picture.
VImage LoadHeader(const vips::VSource& source, PictureFormat format, int page = 0) {
  vips::VOption* options =
      VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL)->set("fail_on", FailureLevel(format));
  switch (format) {
    case PictureFormat::Jpeg: return VImage::jpegload_source(source, options);
    case PictureFormat::Png: return VImage::pngload_source(source, options);
    case PictureFormat::Tiff: return VImage::tiffload_source(source, options->set("page", page));
    case PictureFormat::Webp: return VImage::webpload_source(source, options);
    case PictureFormat::Heif: return VImage::heifload_source(source, options);
    case PictureFormat::Bmp: break;
  }
  delete options;
  throw vips::VError("bitmaps are read by Orvex's own decoder");
}

int PageCount(const VImage& image) {
  return image.get_typeof(VIPS_META_N_PAGES) != 0 ? std::max(image.get_int(VIPS_META_N_PAGES), 1) : 1;
}

double PixelCount(const VImage& image) { return static_cast<double>(image.width()) * image.height(); }

// Each page's header is read to find the largest, each read walking the file's chain of
// pages from its start: a file of thousands of tiny pages would take hours.
constexpr int kMostPages = 100;

// A TIFF of several pages may put a thumbnail, a preview or a mask in front of the
// photo: the largest page is taken to be the photo (the first of equals), and the note
// says which it was. `first` is page 0, already read.
VImage LargestPage(const vips::VSource& source, VImage first, std::vector<std::string>& notes) {
  const int pages = PageCount(first);
  if (pages == 1) return first;
  VImage largest = first;
  int chosen = 0;
  for (int page = 1; page < pages; ++page) {
    VImage candidate = LoadHeader(source, PictureFormat::Tiff, page);
    if (PixelCount(candidate) > PixelCount(largest)) {
      largest = candidate;
      chosen = page;
    }
  }
  notes.push_back("The TIFF file has " + std::to_string(pages) + " pages: using page " + std::to_string(chosen + 1) +
                  ", the largest (" + std::to_string(largest.width()) + " x " + std::to_string(largest.height()) +
                  " pixels)");
  // Read again: the loader reads a source from the start, and the last one read was
  // not necessarily the chosen one.
  return chosen == pages - 1 ? largest : LoadHeader(source, PictureFormat::Tiff, chosen);
}

// libvips stores 8-bit CIELAB packed in four bytes a pixel (LabQ coding), which no band
// operation takes apart and which is not colour and alpha: it is unpacked first. (Its
// own shortcut from packed CIELAB to sRGB is coarse: 25 levels off on a saturated blue.)
VImage Unpacked(const VImage& image) {
  if (image.coding() == VIPS_CODING_NONE) return image;
  VipsImage* out = nullptr;
  if (vips_image_decode(image.get_image(), &out) != 0) throw vips::VError();
  return VImage(out);
}

bool HasAlpha(const VImage& image) { return image.coding() == VIPS_CODING_NONE && image.has_alpha(); }

// libheif turns and mirrors a HEIF image itself, as its own transform boxes say, which
// is what counts: an EXIF orientation inside a HEIF file is to be ignored.
Orientation OrientationOf(const VImage& image, PictureFormat format) {
  if (format == PictureFormat::Heif || image.get_typeof(VIPS_META_ORIENTATION) == 0) return Orientation(1);
  return Orientation(image.get_int(VIPS_META_ORIENTATION));
}

// Colours whose numbers depend on the device, which an embedded profile describes.
// Lab, XYZ, scRGB and the like are colours of their own, which no profile changes.
bool IsDeviceColour(VipsInterpretation interpretation) {
  switch (interpretation) {
    case VIPS_INTERPRETATION_sRGB:
    case VIPS_INTERPRETATION_RGB:
    case VIPS_INTERPRETATION_RGB16:
    case VIPS_INTERPRETATION_B_W:
    case VIPS_INTERPRETATION_GREY16:
    case VIPS_INTERPRETATION_CMYK:
    case VIPS_INTERPRETATION_MULTIBAND:
      return true;
    default:
      return false;
  }
}

// Whether the colours (alpha left out) can be brought to sRGB: device colours are, by
// their profile or taken as sRGB, and any space libvips converts from.
bool ConvertibleToSrgb(const VImage& colour) {
  return IsDeviceColour(colour.interpretation()) || vips_colourspace_issupported(colour.get_image());
}

std::string ColourSpaceName(VipsInterpretation interpretation) {
  const char* nick = vips_enum_nick(VIPS_TYPE_INTERPRETATION, interpretation);
  return nick ? nick : "unknown (" + std::to_string(static_cast<int>(interpretation)) + ")";
}

VImage ColourBands(const VImage& image, bool has_alpha) {
  return has_alpha ? image.extract_band(0, VImage::option()->set("n", image.bands() - 1)) : image;
}

// The colours in sRGB: one band (gray) or three, 16 bits a sample when the source has
// them, 8 otherwise.
VImage ColoursInSrgb(VImage colour, bool sixteen_bits) {
  const VipsInterpretation interpretation = colour.interpretation();
  const bool cmyk = interpretation == VIPS_INTERPRETATION_CMYK;
  if (IsDeviceColour(interpretation) && (colour.get_typeof(VIPS_META_ICC_NAME) != 0 || cmyk)) {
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
  if (IsDeviceColour(interpretation) && !cmyk) return colour;  // untagged: taken as sRGB
  // CIELAB, XYZ, scRGB and the like, as TIFF can store them.
  return colour.colourspace(sixteen_bits ? VIPS_INTERPRETATION_RGB16 : VIPS_INTERPRETATION_sRGB);
}

// Samples of `format`; fractions are rounded, not cut, and what lies outside is clipped.
VImage InSamples(VImage image, VipsBandFormat format) {
  if (image.format() == format) return image;
  if (vips_band_format_isfloat(image.format())) image = image.round(VIPS_OPERATION_ROUND_RINT);
  return image.cast(format);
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
  const CancellationToken* cancel = nullptr;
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

// Called by libvips for each strip of rows, in order, on one of its threads. A failure
// here ends the whole pipeline, the loader's decoding included: that is how a stop
// reaches a decoding that takes seconds.
int CopyStrip(VipsRegion* region, VipsRect* area, void* data) {
  const auto& to = *static_cast<const CopyTarget*>(data);
  if (to.cancel->IsCancelled()) return -1;
  for (int y = area->top; y < area->top + area->height; ++y) {
    const VipsPel* row = VIPS_REGION_ADDR(region, area->left, y);
    if (to.sixteen_bits) CopyRow<std::uint16_t>(to, row, y);
    else CopyRow<std::uint8_t>(to, row, y);
  }
  return 0;
}

// What a decoding strip by strip writes into: a strip's rows, as many as the tallest strip
// so far, handed to `sink` as each strip is complete.
struct StripTarget {
  CopyTarget copy;  // but for the picture and alpha plane, the strip's
  bool has_alpha = false;
  const VipsPhotoDecoder::StripSink* sink = nullptr;
  Picture rows;
  std::vector<std::uint8_t> alpha;
  std::exception_ptr failure;  // nothing may be thrown through libvips's C frames
};

int SendStrip(VipsRegion* region, VipsRect* area, void* data) {
  auto& to = *static_cast<StripTarget*>(data);
  try {
    const int width = to.copy.stored_width;
    if (to.rows.height() < area->height) {
      to.rows = Picture(width, area->height);
      if (to.has_alpha) to.alpha.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(area->height));
    }
    CopyTarget strip = to.copy;
    strip.picture = &to.rows;
    strip.alpha = to.has_alpha ? to.alpha.data() : nullptr;
    strip.stored_height = to.rows.height();
    for (int y = area->top; y < area->top + area->height; ++y) {
      const VipsPel* row = VIPS_REGION_ADDR(region, area->left, y);
      if (strip.sixteen_bits) CopyRow<std::uint16_t>(strip, row, y - area->top);
      else CopyRow<std::uint8_t>(strip, row, y - area->top);
    }
    (*to.sink)(area->top, area->height, to.rows, strip.alpha);
    return 0;
  } catch (...) {
    to.failure = std::current_exception();
    return -1;
  }
}

}  // namespace

VipsPhotoDecoder::VipsPhotoDecoder(std::shared_ptr<const ByteSource> file, PictureFormat format,
                                   std::string file_name)
    : file_name_(std::move(file_name)),
      file_bytes_(file->size()),
      png_density_(format == PictureFormat::Png ? ReadPngDensity(*file) : std::nullopt),
      source_(std::move(file)) {
  RequireVips();
  ClearVipsError();
  try {
    image_ = LoadHeader(source_.source(), format);
    if (format == PictureFormat::Tiff) {
      if (const int pages = PageCount(image_); pages > kMostPages)
        Fail("the TIFF file has " + std::to_string(pages) + " pages; Orvex takes the largest of at most " +
             std::to_string(kMostPages) + " as the photo");
      image_ = LargestPage(source_.source(), image_, header_.notes);
    }
  } catch (const vips::VError&) {
    source_.ThrowIfReadFailed();
    Fail("not a " + std::string(PictureFormatName(format)) + " file Orvex can read (" + TakeVipsError() + ")");
  }
  orientation_ = OrientationOf(image_, format);
  header_.format = format;
  header_.width = orientation_.ExchangesSides() ? image_.height() : image_.width();
  header_.height = orientation_.ExchangesSides() ? image_.width() : image_.height();
  header_.has_alpha = HasAlpha(image_);
  header_.decoding_bytes = DecodingBytes(image_, format, file_bytes_);
  // Refused before anything is decoded, as a size that cannot fit is.
  VipsInterpretation colour_space = VIPS_INTERPRETATION_sRGB;
  try {
    const VImage colour = ColourBands(Unpacked(image_), header_.has_alpha);
    if (!ConvertibleToSrgb(colour)) colour_space = colour.interpretation();
  } catch (const vips::VError&) {
    Fail("not a " + std::string(PictureFormatName(format)) + " file Orvex can read (" + TakeVipsError() + ")");
  }
  if (colour_space != VIPS_INTERPRETATION_sRGB)
    Fail("its colours are in the " + ColourSpaceName(colour_space) +
         " colour space, which Orvex cannot convert to sRGB");
}

void VipsPhotoDecoder::Fail(const std::string& what) const { throw LoadError(file_name_, what); }

struct VipsPhotoDecoder::Work {
  VImage image;  // the colour bands, then alpha
  int colour_bands = 3;
  bool sixteen_bits = false;
};

VipsPhotoDecoder::Work VipsPhotoDecoder::Pipeline() const {
  const VImage unpacked = Unpacked(image_);
  const bool sixteen_bits = unpacked.format() == VIPS_FORMAT_USHORT;
  const int bands = unpacked.bands();
  VImage colour = ColoursInSrgb(ColourBands(unpacked, header_.has_alpha), sixteen_bits);
  // Gray with a band libvips does not take for alpha keeps its gray; more than three
  // colour bands keep the first three.
  if (colour.bands() == 2) colour = colour[0];
  if (colour.bands() > 3) colour = colour.extract_band(0, VImage::option()->set("n", 3));
  const VipsBandFormat samples = sixteen_bits ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR;
  colour = InSamples(colour, samples);
  VImage work = colour;
  if (header_.has_alpha) work = colour.bandjoin(InSamples(unpacked[bands - 1], samples));
  return {work, colour.bands(), sixteen_bits};
}

bool VipsPhotoDecoder::Run(const std::function<void(const Work&)>& prepare, VipsRegionWrite sink, void* target,
                           PictureExtras& extras, const CancellationToken& cancel) {
  ClearVipsError();
  const ThreadBuffersRelease release;
  const auto stopped_reading = source_.StopReadingOn(cancel, header_.format == PictureFormat::Heif
                                                                 ? SourceOverBytes::StopPoint::NextSizeCheck
                                                                 : SourceOverBytes::StopPoint::NextRead);
  try {
    const Work work = Pipeline();
    prepare(work);
    if (vips_sink_disc(work.image.get_image(), sink, target) != 0) throw vips::VError();
  } catch (const vips::VError&) {
    if (cancel.IsCancelled()) {
      ClearVipsError();
      return false;
    }
    source_.ThrowIfReadFailed();
    Fail("the " + std::string(PictureFormatName(header_.format)) + " data are damaged or cut short (" +
         TakeVipsError() + ")");
  }
  extras.source_format = header_.format;
  CopyMetadata(image_, header_.format, orientation_, png_density_, extras);
  return true;
}

std::optional<LoadedPicture> VipsPhotoDecoder::Decode(const CancellationToken& cancel) {
  LoadedPicture loaded;
  try {
    loaded.picture = Picture(header_.width, header_.height);
    if (header_.has_alpha && !FillAlphaPlane(loaded.extras.alpha, header_.width, header_.height, cancel))
      return std::nullopt;
  } catch (const std::bad_alloc&) {
    Fail(NoMemoryForPixels(header_.width, header_.height));
  }
  // A stop that came meanwhile spares the start of the pipeline.
  if (cancel.IsCancelled()) return std::nullopt;
  CopyTarget target{&loaded.picture, header_.has_alpha ? loaded.extras.alpha.data() : nullptr, orientation_,
                    image_.width(), image_.height(), 3, false, &cancel};
  const auto prepare = [&target](const Work& work) {
    target.colour_bands = work.colour_bands;
    target.sixteen_bits = work.sixteen_bits;
  };
  if (!Run(prepare, CopyStrip, &target, loaded.extras, cancel)) return std::nullopt;
  return loaded;
}

void VipsPhotoDecoder::DecodeStrips(const StripSink& strip, PictureExtras& extras) {
  if (orientation_.tag() != 1) throw std::logic_error("a photo turned on loading is decoded whole");
  const CancellationToken never;  // the worker, which alone decodes by strips, is killed instead
  StripTarget target{{nullptr, nullptr, orientation_, image_.width(), 0, 3, false, &never},
                     header_.has_alpha, &strip, {}, {}, {}};
  const auto prepare = [&target](const Work& work) {
    target.copy.colour_bands = work.colour_bands;
    target.copy.sixteen_bits = work.sixteen_bits;
  };
  // What the sink threw ended the pipeline: it is the failure, not the pipeline's end.
  bool done = false;
  try {
    done = Run(prepare, SendStrip, &target, extras, never);
  } catch (...) {
    if (target.failure) std::rethrow_exception(target.failure);
    throw;
  }
  if (target.failure) std::rethrow_exception(target.failure);
  if (!done) throw std::logic_error("a decoding nothing stops was stopped");
}

bool FillAlphaPlane(std::vector<std::uint8_t>& alpha, int width, int height, const CancellationToken& cancel) {
  constexpr std::size_t kSlice = std::size_t{4} << 20;
  const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  alpha.reserve(size);
  while (alpha.size() < size) {
    if (cancel.IsCancelled()) return false;
    alpha.resize(std::min(size, alpha.size() + kSlice));
  }
  return true;
}

std::string NoMemoryForPixels(int width, int height) {
  return "not enough memory for " + std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

}  // namespace orvex::vips_codec
