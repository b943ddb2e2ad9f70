/*
 * Puts the decoder and the encoder behind the PhotoCodec interface through one object without
 * fields: a photo's state lives in the decoder Open returns or in Encode's arguments.
 */
#include "io/vips/vips_codec.h"

#include "io/vips/vips_decoder.h"
#include "io/vips/vips_encoder.h"
#include "io/vips/vips_library.h"
#include "io/vips/vips_memory.h"

namespace orvex::vips_codec {
namespace {

class VipsPhotoCodec final : public PhotoCodec {
 public:
  std::unique_ptr<PhotoDecoder> Open(std::shared_ptr<const ByteSource> file, PictureFormat format,
                                     const std::string& file_name) const override {
    // The constructor reads the header, so a file it cannot take throws here, not at Decode.
    return std::make_unique<VipsPhotoDecoder>(std::move(file), format, file_name);
  }

  bool Encode(const Picture& picture, const PictureExtras& extras, const SaveOptions& options,
              const ByteSink& write, const CancellationToken& cancel,
              std::size_t* worker_peak_bytes) const override {
    // Zero because no worker process runs here; null means the caller does not ask.
    if (worker_peak_bytes) *worker_peak_bytes = 0;
    return EncodePhoto(picture, extras, options, write, cancel);
  }

  std::size_t EncodingBytes(const SaveOptions& options, int width, int height, bool has_alpha) const override {
    RequireVips();
    // Qualified, since the bare name would find this method and recurse without end.
    return vips_codec::EncodingBytes(options, width, height, has_alpha);
  }
};

}  // namespace

const PhotoCodec& VipsCodec() {
  // Built once, at the first call, even when several threads make it together.
  static const VipsPhotoCodec codec;
  return codec;
}

}  // namespace orvex::vips_codec
