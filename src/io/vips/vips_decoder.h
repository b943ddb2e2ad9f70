#pragma once

#include <memory>
#include <optional>
#include <string>

#include <vips/vips8>

#include "io/orientation.h"
#include "io/photo_codec.h"
#include "io/png_density.h"
#include "io/vips/vips_source.h"

namespace orvex::vips_codec {

// A photo read through the libvips loader of its format, and only that loader, with
// "fail on" set so that a truncated or damaged file is refused instead of completed with
// grey. The header is read when the decoder is made; the pixels are decoded in one
// sequential pass, strip by strip, straight into their upright places in the picture.
class VipsPhotoDecoder final : public PhotoDecoder {
 public:
  // Throws orvex::Error naming `file_name` when the header cannot be read.
  VipsPhotoDecoder(std::shared_ptr<const ByteSource> file, PictureFormat format, std::string file_name);

  const PhotoHeader& header() const override { return header_; }
  std::optional<LoadedPicture> Decode(const CancellationToken& cancel) override;
  std::size_t worker_peak_bytes() const override { return 0; }

  // Decodes the photo into `picture`, of the header's size, and `alpha`, one byte a pixel
  // of it (null for an opaque photo), and sets what it carries beside them in `extras`:
  // what Decode does with memory given, the photo codec's worker process's (shared with
  // the process that keeps the picture). False when `cancel` is set before the end.
  bool DecodeInto(Picture& picture, std::uint8_t* alpha, PictureExtras& extras, const CancellationToken& cancel);

 private:
  [[noreturn]] void Fail(const std::string& what) const;

  std::string file_name_;
  std::uint64_t file_bytes_;
  std::optional<PngDensity> png_density_;
  SourceOverBytes source_;
  vips::VImage image_;
  Orientation orientation_;
  PhotoHeader header_;
};

// What a decoding that cannot have the memory of its picture says.
std::string NoMemoryForPixels(int width, int height);

}  // namespace orvex::vips_codec
