#pragma once

#include <functional>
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

  // Decodes the photo strip by strip, in order, handing each to `strip`: its first row,
  // its number of rows, the first rows of `rows` (at least as high), and their alpha, one
  // byte a pixel, row by row, or null for an opaque photo. Sets what the photo carries
  // beside them in `extras`. The photo codec's worker process sends them on as they come.
  // For a photo whose stored rows are its upright rows only (a HEIF photo: libheif turns
  // it itself). Throws what Decode throws, and what `strip` throws.
  using StripSink = std::function<void(int top, int count, const Picture& rows, const std::uint8_t* alpha)>;
  void DecodeStrips(const StripSink& strip, PictureExtras& extras);

 private:
  // The pipeline that gives the decoded photo's bands, stored rows, in sRGB: three
  // colour bands or one, and alpha.
  struct Work;
  Work Pipeline() const;
  // Runs `sink` over the strips of `work` and sets `extras`; false when `cancel` was set.
  bool Run(const std::function<void(const Work&)>& prepare, VipsRegionWrite sink, void* target,
           PictureExtras& extras, const CancellationToken& cancel);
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

// The alpha plane of a width x height photo, zero-filled a slice at a time: the pages of
// a large one (64 MB for 64 megapixels) take seconds to fault in on a busy machine, and a
// stop meanwhile must not wait for them. False when stopped.
bool FillAlphaPlane(std::vector<std::uint8_t>& alpha, int width, int height, const CancellationToken& cancel);

}  // namespace orvex::vips_codec
