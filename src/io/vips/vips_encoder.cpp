#include "io/vips/vips_encoder.h"

#include <exception>
#include <memory>
#include <string>

#include <vips/vips8>

#include "io/vips/vips_library.h"
#include "io/vips/vips_metadata.h"
#include "io/vips/webp_encoder.h"
#include "support/error.h"

namespace orvex::vips_codec {
namespace {

using vips::VImage;

// What the image libvips reads the result from is made of: no copy of the picture is
// made, each strip is converted from the picture's rows as the saver asks for it.
struct PictureRows {
  const Picture* picture = nullptr;
  const std::uint8_t* alpha = nullptr;  // null: opaque
  const CancellationToken* cancel = nullptr;
};

// A failure here ends the saver's whole pipeline: that is how a stop reaches an
// encoding that takes seconds.
int GenerateRows(VipsRegion* out, void*, void* data, void*, gboolean*) {
  const auto& rows = *static_cast<const PictureRows*>(data);
  if (rows.cancel->IsCancelled()) return -1;
  const VipsRect& area = out->valid;
  const int bands = rows.alpha ? 4 : 3;
  const auto width = static_cast<std::size_t>(rows.picture->width());
  for (int y = area.top; y < area.top + area.height; ++y) {
    VipsPel* to = VIPS_REGION_ADDR(out, area.left, y);
    const std::uint8_t* from = rows.picture->row(y) + 3 * static_cast<std::size_t>(area.left);
    const std::uint8_t* alpha = rows.alpha ? rows.alpha + y * width + area.left : nullptr;
    for (int x = 0; x < area.width; ++x, to += bands, from += 3) {
      to[0] = from[2];  // pictures are blue, green, red
      to[1] = from[1];
      to[2] = from[0];
      if (alpha) to[3] = alpha[x];
    }
  }
  return 0;
}

VImage ImageOfRows(const PictureRows& rows) {
  VImage image(vips_image_new());
  const Picture& picture = *rows.picture;
  vips_image_init_fields(image.get_image(), picture.width(), picture.height(), rows.alpha ? 4 : 3,
                         VIPS_FORMAT_UCHAR, VIPS_CODING_NONE, VIPS_INTERPRETATION_sRGB, 1.0, 1.0);
  if (vips_image_pipelinev(image.get_image(), VIPS_DEMAND_STYLE_THINSTRIP, nullptr) != 0 ||
      vips_image_generate(image.get_image(), nullptr, GenerateRows, nullptr,
                          const_cast<PictureRows*>(&rows), nullptr) != 0)
    throw vips::VError();
  return image;
}

// A target handing the encoded bytes to a ByteSink. libvips calls back from C: an
// exception from the sink is kept and rethrown once the saver has returned. A stop fails
// the next write too: a saver compresses many rows between two it asks for (without
// this a stop took 0.65 s to reach a 48-megapixel PNG's saver), and writes every few
// kilobytes.
class TargetToSink {
 public:
  TargetToSink(const ByteSink& write, const CancellationToken& cancel)
      : write_(write), cancel_(cancel), target_(VIPS_TARGET(vips_target_custom_new())) {
    g_signal_connect(target_.get_target(), "write", G_CALLBACK(OnWrite), this);
  }
  ~TargetToSink() { g_signal_handlers_disconnect_by_data(target_.get_target(), this); }
  TargetToSink(const TargetToSink&) = delete;
  TargetToSink& operator=(const TargetToSink&) = delete;

  vips::VTarget target() const { return target_; }
  void ThrowIfWriteFailed() const {
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  static gint64 OnWrite(VipsTargetCustom*, const void* data, gint64 length, gpointer self_data) {
    auto& self = *static_cast<TargetToSink*>(self_data);
    if (self.failure_ || self.cancel_.IsCancelled()) return -1;
    try {
      self.write_(std::span(static_cast<const std::uint8_t*>(data), static_cast<std::size_t>(length)));
    } catch (...) {
      self.failure_ = std::current_exception();
      return -1;
    }
    return length;
  }

  const ByteSink& write_;
  const CancellationToken& cancel_;
  vips::VTarget target_;
  std::exception_ptr failure_;
};

bool HoldsAlpha(PictureFormat format) {
  return format == PictureFormat::Png || format == PictureFormat::Tiff || format == PictureFormat::Webp;
}

// libtiff seeks back over what it wrote, which a stream cannot: a TIFF is put together
// in memory and handed over whole.
void SaveTiff(const VImage& image, const vips::VTarget& target) {
  const vips::VTarget memory = vips::VTarget::new_to_memory();
  image.tiffsave_target(memory, VImage::option()
                                    ->set("compression", VIPS_FOREIGN_TIFF_COMPRESSION_DEFLATE)
                                    ->set("predictor", VIPS_FOREIGN_TIFF_PREDICTOR_HORIZONTAL));
  VipsBlob* blob = nullptr;
  g_object_get(memory.get_target(), "blob", &blob, nullptr);
  if (!blob) throw vips::VError("libvips kept no TIFF file in memory");
  const std::unique_ptr<VipsArea, decltype(&vips_area_unref)> hold(VIPS_AREA(blob), vips_area_unref);
  std::size_t length = 0;
  const void* data = vips_blob_get(blob, &length);
  if (vips_target_write(target.get_target(), data, length) != 0 || vips_target_end(target.get_target()) != 0)
    throw vips::VError();
}

void Save(const VImage& image, const SaveOptions& options, const vips::VTarget& target) {
  switch (options.format) {
    case PictureFormat::Jpeg:
      // Chroma is kept whole from quality 90 up (libvips's automatic choice). The Huffman
      // tables are libjpeg's standard ones: tables fitted to the picture made files 4 to 8 %
      // smaller, with the same pixels, but took a first pass over every coefficient, kept
      // for the second, which made saving a 20-megapixel result take 0.5 s and 120 MB more.
      image.jpegsave_target(target, VImage::option()->set("Q", options.quality));
      return;
    case PictureFormat::Png:
      image.pngsave_target(target, VImage::option()->set("compression", 6));
      return;
    case PictureFormat::Tiff:
      // Lossless, and far smaller than the samples for a photo.
      SaveTiff(image, target);
      return;
    case PictureFormat::Webp:  // by libwebp itself (webp_encoder.h)
    case PictureFormat::Bmp:
    case PictureFormat::Heif:
      break;
  }
  throw Error("Orvex does not write " + std::string(PictureFormatName(options.format)) + " files");
}

}  // namespace

WebpChunks WebpResultChunks(const PictureExtras& extras, int width, int height) {
  RequireVips();
  ClearVipsError();
  try {
    return WebpMetadata(extras, width, height);
  } catch (const vips::VError&) {
    throw Error("libvips could not make the WebP file's metadata (" + TakeVipsError() + ")");
  }
}

bool EncodePhoto(const Picture& picture, const PictureExtras& extras, const SaveOptions& options,
                 const ByteSink& write, const CancellationToken& cancel) {
  RequireVips();
  ClearVipsError();
  const bool alpha = HoldsAlpha(options.format) && !extras.alpha.empty();
  if (options.format == PictureFormat::Webp)
    return EncodeWebp(picture, alpha ? extras.alpha.data() : nullptr, options.quality,
                      WebpResultChunks(extras, picture.width(), picture.height()), write, cancel);
  const ThreadBuffersRelease release;
  const PictureRows rows{&picture, alpha ? extras.alpha.data() : nullptr, &cancel};
  const TargetToSink sink(write, cancel);
  try {
    VImage image = ImageOfRows(rows);
    ApplyMetadata(extras, options.format, image);
    Save(image, options, sink.target());
  } catch (const vips::VError&) {
    if (cancel.IsCancelled()) {
      ClearVipsError();
      return false;
    }
    sink.ThrowIfWriteFailed();
    throw Error("libvips could not write the " + std::string(PictureFormatName(options.format)) + " file (" +
                TakeVipsError() + ")");
  }
  sink.ThrowIfWriteFailed();
  return true;
}

}  // namespace orvex::vips_codec
