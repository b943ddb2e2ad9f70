#include "io/vips/worker_codec.h"

#include <utility>

#include "io/vips/vips_codec.h"
#include "io/vips/vips_encoder.h"
#include "io/vips/worker_tasks.h"

namespace orvex::vips_codec {
namespace {

// A HEIF photo: its header read here, its pixels decoded by the worker. Every HEIF photo,
// a grid of tiles too: the stop is the same for all, and a crash of libheif ends the job,
// not the run. The worker's start costs about 0.1 s of CPU (libvips's libraries and
// modules), which its huge pages win back on a large photo (a 12-megapixel AVIF's job
// took 1.08 s, in this process 1.30 s, on the build machine).
class HeifInWorker final : public PhotoDecoder {
 public:
  HeifInWorker(std::shared_ptr<const ByteSource> file, std::string file_name)
      : file_(std::move(file)), file_name_(std::move(file_name)) {
    // The header's reader and what libvips holds for it go: the worker reads it again.
    header_ = VipsCodec().Open(file_, PictureFormat::Heif, file_name_)->header();
  }

  const PhotoHeader& header() const override { return header_; }

  std::optional<LoadedPicture> Decode(const CancellationToken& cancel) override {
    return DecodeHeifInWorker(*file_, file_name_, header_, cancel, worker_peak_bytes_);
  }

  std::size_t worker_peak_bytes() const override { return worker_peak_bytes_; }

 private:
  std::shared_ptr<const ByteSource> file_;
  std::string file_name_;
  PhotoHeader header_;
  std::size_t worker_peak_bytes_ = 0;
};

class WorkerPhotoCodec final : public PhotoCodec {
 public:
  std::unique_ptr<PhotoDecoder> Open(std::shared_ptr<const ByteSource> file, PictureFormat format,
                                     const std::string& file_name) const override {
    if (format == PictureFormat::Heif) return std::make_unique<HeifInWorker>(std::move(file), file_name);
    return VipsCodec().Open(std::move(file), format, file_name);
  }

  bool Encode(const Picture& picture, const PictureExtras& extras, const SaveOptions& options,
              const ByteSink& write, const CancellationToken& cancel,
              std::size_t* worker_peak_bytes) const override {
    if (options.format != PictureFormat::Webp)
      return VipsCodec().Encode(picture, extras, options, write, cancel, worker_peak_bytes);
    const std::uint8_t* alpha = extras.alpha.empty() ? nullptr : extras.alpha.data();
    const WebpChunks chunks = WebpResultChunks(extras, picture.width(), picture.height());
    std::size_t peak = 0;
    const bool complete = EncodeWebpInWorker(picture, alpha, options.quality, chunks, write, cancel, peak);
    if (worker_peak_bytes) *worker_peak_bytes = peak;
    return complete;
  }

  std::size_t EncodingBytes(const SaveOptions& options, int width, int height, bool has_alpha) const override {
    return VipsCodec().EncodingBytes(options, width, height, has_alpha);
  }
};

}  // namespace

const PhotoCodec& WorkerCodec() {
  static const WorkerPhotoCodec codec;
  return codec;
}

}  // namespace orvex::vips_codec
