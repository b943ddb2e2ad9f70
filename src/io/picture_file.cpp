/*
 * Opens, decodes and saves picture files along two routes: bitmaps go through the bitmap
 * functions, other formats through a photo codec. A reader identifies the format by content, then
 * fills either its bitmap header or its photo decoder, and later queries and the decoding follow
 * whichever is set. Saving sends encoded bytes to a replacing file that is committed only once
 * encoding has finished, so a stop or an error leaves before the commit.
 */
#include "io/picture_file.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

#include "io/bmp_file.h"
#include "io/input_file.h"
#include "io/load_error.h"
#include "io/photo_codec_module.h"
#include "io/picture_reduce.h"
#include "io/replacing_file.h"
#include "support/error.h"

namespace orvex {
namespace {

// Asks for no more than the file holds: a 10-byte file gives a 10-byte head, a large one
// kSniffBytes. The empty file is turned away first so that it gets its own message, not the one
// about unknown content.
PictureFormat FormatOf(const ByteSource& bytes, const std::string& file_name) {
  if (bytes.size() == 0) throw LoadError(file_name, "the file is empty");
  std::vector<std::uint8_t> head(static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), kSniffBytes)));
  bytes.ReadAt(0, head);
  const std::optional<PictureFormat> format = SniffPictureFormat(head);
  if (!format)
    throw LoadError(file_name, "not a picture file Orvex reads (its content is none of " + PictureFormatNames() + ")");
  return *format;
}

const PhotoCodec& CodecFor(const PhotoCodec* given, const std::string& file_name, PictureFormat format) {
  if (given) return *given;
  try {
    return PhotoCodecModule();
  } catch (const Error& e) {
    throw LoadError(file_name, "Orvex reads " + std::string(PictureFormatName(format)) +
                                   " files through its photo codec module, which cannot be loaded (" + e.what() + ")");
  }
}

constexpr double kMillimetresPerMetre = 1000;

// A bitmap counts pixels a metre; its own default where the picture states none.
BmpPixelsPerMetre BitmapResolution(const PictureExtras& extras) {
  if (extras.resolution_unit.empty() || extras.x_pixels_per_mm <= 0 || extras.y_pixels_per_mm <= 0) return {};
  const auto per_metre = [](double per_mm) {
    // At 96 dots an inch the extras hold about 3.7795 a millimetre, which makes 3779.5 and rounds
    // to 3780. The lower bound keeps a tiny positive value from rounding to 0, which Decode below
    // takes for no resolution stated.
    return static_cast<std::uint32_t>(std::clamp(std::lround(per_mm * kMillimetresPerMetre), 1L, long{INT32_MAX}));
  };
  return {per_metre(extras.x_pixels_per_mm), per_metre(extras.y_pixels_per_mm)};
}

std::string CodecMissing(const std::string& path, PictureFormat format, const Error& why) {
  return "Cannot save \"" + path + "\": Orvex writes " + std::string(PictureFormatName(format)) +
         " files through its photo codec module, which cannot be loaded (" + why.what() + ")";
}

}  // namespace

PictureReader::PictureReader(const std::string& path)
    : PictureReader(std::make_shared<const InputFile>(path), path) {}

PictureReader::PictureReader(std::shared_ptr<const ByteSource> bytes, std::string file_name,
                             const PhotoCodec* codec)
    : file_name_(std::move(file_name)), bytes_(std::move(bytes)) {
  // The format has to be known first, since it decides which of bitmap_ and photo_ is filled; the
  // other stays empty, and the methods below tell the two cases apart by that.
  format_ = FormatOf(*bytes_, file_name_);
  if (format_ == PictureFormat::Bmp) bitmap_ = ProbeBmp(*bytes_, file_name_);
  else photo_ = CodecFor(codec, file_name_, format_).Open(bytes_, format_, file_name_);
}

PictureReader::~PictureReader() = default;
PictureReader::PictureReader(PictureReader&&) noexcept = default;
PictureReader& PictureReader::operator=(PictureReader&&) noexcept = default;

int PictureReader::width() const { return bitmap_ ? bitmap_->width : photo_->header().width; }
int PictureReader::height() const { return bitmap_ ? bitmap_->height : photo_->header().height; }
bool PictureReader::has_alpha() const { return photo_ && photo_->header().has_alpha; }

// A bitmap's pixel data take the place of the result picture while it is decoded, which
// the job's estimate already counts.
std::size_t PictureReader::DecodingBytes() const { return photo_ ? photo_->header().decoding_bytes : 0; }

std::vector<std::string> PictureReader::notes() const {
  return photo_ ? photo_->header().notes : std::vector<std::string>{};
}

std::size_t PictureReader::worker_peak_bytes() const { return photo_ ? photo_->worker_peak_bytes() : 0; }

LoadedPicture PictureReader::Decode() {
  // Nothing sets this token, so the overload below has no stop to report and its result can be
  // dereferenced without a check.
  const CancellationToken never;
  return *Decode(never);
}

std::optional<LoadedPicture> PictureReader::Decode(const CancellationToken& cancel) {
  if (photo_) return photo_->Decode(cancel);
  LoadedPicture loaded;
  loaded.picture = DecodeProbedBmp(*bytes_, *bitmap_, file_name_);
  loaded.extras.source_format = PictureFormat::Bmp;
  if (bitmap_->x_pixels_per_metre != 0) {
    // Dots an inch are what photos state; pixels a metre say the same.
    loaded.extras.resolution_unit = "in";
    // 3780 pixels a metre become 3.78 a millimetre; BitmapResolution multiplies by the same
    // constant, so a bitmap saved from these extras states 3780 again.
    loaded.extras.x_pixels_per_mm = bitmap_->x_pixels_per_metre / kMillimetresPerMetre;
    loaded.extras.y_pixels_per_mm = bitmap_->y_pixels_per_metre / kMillimetresPerMetre;
  }
  return loaded;
}

Picture LoadPicture(const std::string& path) { return PictureReader(path).Decode().picture; }

BoundedPicture LoadPictureWithin(const std::string& path, int max_width, int max_height) {
  Picture full = LoadPicture(path);
  BoundedPicture bounded;
  bounded.full_width = full.width();
  bounded.full_height = full.height();
  const int factor = ReductionFactor(full.width(), full.height(), max_width, max_height);
  // A factor of 1 moves the full picture out, so no pixels are copied; with a larger one the full
  // and the reduced picture are both held until this returns.
  bounded.picture = factor > 1 ? ReducePicture(full, factor) : std::move(full);
  return bounded;
}

bool IsReadablePicture(const std::string& path) {
  // The reader's constructor reads what it needs to know the picture's size and nothing
  // more: a bitmap's headers against the file's size, a photo's header through its loader.
  try {
    PictureReader reader(path);
    return true;
  } catch (...) {
    // Running out of memory or a codec module that cannot be loaded also counts as not readable.
    return false;
  }
}

namespace {

// Thrown through the bitmap encoder, which knows nothing of stops, from the writing of
// its rows.
struct BitmapStopped {};

bool SaveBitmap(const Picture& picture, const std::string& path, BmpPixelsPerMetre resolution,
                const CancellationToken& cancel) {
  ReplacingFile file(path);
  try {
    EncodeBmp24(
        picture,
        [&](std::span<const std::uint8_t> bytes) {
          // Looked at before each write only: a stop set after the last one goes unnoticed, and
          // the finished file is committed.
          if (cancel.IsCancelled()) throw BitmapStopped{};
          file.Write(bytes);
        },
        resolution);
  } catch (const BitmapStopped&) {
    return false;
  }
  file.Commit();
  return true;
}

}  // namespace

void SavePicture(const Picture& picture, const std::string& path) {
  const CancellationToken never;
  SaveBitmap(picture, path, {}, never);
}

void SavePicture(const Picture& picture, const PictureExtras& extras, const std::string& path,
                 const SaveOptions& options) {
  const CancellationToken never;
  SavePicture(picture, extras, path, options, never);
}

bool SavePicture(const Picture& picture, const PictureExtras& extras, const std::string& path,
                 const SaveOptions& options, const CancellationToken& cancel, std::size_t* worker_peak_bytes) {
  if (worker_peak_bytes) *worker_peak_bytes = 0;
  if (options.format == PictureFormat::Bmp) return SaveBitmap(picture, path, BitmapResolution(extras), cancel);
  const PhotoCodec* codec = nullptr;
  try {
    // The codec is fetched before the ReplacingFile is made, so a module that cannot be loaded
    // fails before any writing is begun for `path`.
    codec = &PhotoCodecModule();
  } catch (const Error& e) {
    throw Error(CodecMissing(path, options.format, e));
  }
  ReplacingFile file(path);
  bool write_failed = false;
  try {
    const bool complete = codec->Encode(
        picture, extras, options,
        [&](std::span<const std::uint8_t> bytes) {
          try {
            file.Write(bytes);
          } catch (...) {
            // A write error travels out through the codec and reaches the same handler as the
            // codec's own errors. This flag tells them apart, so that the path is not put in front
            // of the message twice.
            write_failed = true;
            throw;
          }
        },
        cancel, worker_peak_bytes);
    if (!complete) return false;
  } catch (const Error& e) {
    // The file's own errors name it already; the codec's give the reason only.
    if (write_failed) throw;
    throw Error("Cannot save \"" + path + "\": " + e.what());
  }
  file.Commit();
  return true;
}

std::size_t EncodingBytes(const std::string& path, const SaveOptions& options, int width, int height,
                          bool has_alpha) {
  // Answered before the module is touched, so judging a bitmap result does not depend on the codec
  // being loadable.
  if (options.format == PictureFormat::Bmp) return 0;
  try {
    return PhotoCodecModule().EncodingBytes(options, width, height, has_alpha);
  } catch (const Error& e) {
    throw Error(CodecMissing(path, options.format, e));
  }
}

}  // namespace orvex
