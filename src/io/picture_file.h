#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "io/bmp_format.h"
#include "io/byte_source.h"
#include "io/photo_codec.h"
#include "io/picture.h"
#include "io/picture_extras.h"
#include "io/picture_format.h"
#include "support/cancellation.h"

namespace orvex {

// A picture file opened and its header read, nothing decoded yet: its format (by its
// content), the size of the upright picture and what decoding will hold, so that the
// job's memory can be judged first. A bitmap is read by our own decoder, every other
// format by the photo codec module, loaded only for the first photo a process meets.
// Every failure throws orvex::Error "Cannot load "<file>": <what>": missing, unreadable,
// not a regular file, empty, none of the formats Orvex reads, truncated or damaged.
class PictureReader {
 public:
  // The file at `path`, opened by the path's own bytes.
  explicit PictureReader(const std::string& path);
  // The bytes of `bytes`, named `file_name` in messages; photos go through `codec` when
  // one is given, through the module otherwise.
  PictureReader(std::shared_ptr<const ByteSource> bytes, std::string file_name,
                const PhotoCodec* codec = nullptr);
  ~PictureReader();
  PictureReader(PictureReader&&) noexcept;
  PictureReader& operator=(PictureReader&&) noexcept;

  PictureFormat format() const { return format_; }
  int width() const;
  int height() const;
  bool has_alpha() const;
  // What decoding holds beyond the picture and its alpha plane.
  std::size_t DecodingBytes() const;
  // Lines for the log about how the file is read (which page of a TIFF of several).
  std::vector<std::string> notes() const;
  // After Decode: the resident peak of the photo codec's worker process that decoded the
  // photo (a HEIF photo's), memory the job needs that this process's peak does not show;
  // 0 for a picture decoded in this process.
  std::size_t worker_peak_bytes() const;

  // The picture, upright, in sRGB, 24 bits; beside it what it carried. Once.
  LoadedPicture Decode();
  // The same, or nothing when `cancel` is set while a photo is decoded, which stops
  // within a strip of rows. A bitmap is read from memory at once and not stopped.
  std::optional<LoadedPicture> Decode(const CancellationToken& cancel);

 private:
  std::string file_name_;
  std::shared_ptr<const ByteSource> bytes_;
  PictureFormat format_ = PictureFormat::Bmp;
  std::optional<BmpHeaderFacts> bitmap_;
  std::unique_ptr<PhotoDecoder> photo_;
};

// Reads and decodes the file at `path` in one go, the extras dropped: for those who need
// the colours only and no memory check before decoding.
Picture LoadPicture(const std::string& path);

// A picture loaded for looking at rather than processing: reduced by a whole factor so
// that it fits within the bounds asked for, with the size of the picture in the file.
struct BoundedPicture {
  Picture picture;
  int full_width = 0;
  int full_height = 0;
};

// Loads the picture at `path`, upright, no larger than max_width x max_height
// (ReducePicture). Throws as LoadPicture does. A format that can decode at a reduced size
// would do so here; every format is decoded whole for now.
BoundedPicture LoadPictureWithin(const std::string& path, int max_width, int max_height);

// Whether the file at `path` is a regular file whose content begins with the header of a
// picture that LoadPicture reads, in any of its formats: the one test of what counts as a
// picture before a job is made of a file. A bitmap's headers are judged against the
// file's size, a photo's header is read by its format's loader (the first photo loads
// the photo codec module); the pixels are not read. Never throws.
bool IsReadablePicture(const std::string& path);

// Saves `picture` at `path` as a 24-bit bitmap of 96 dots an inch, replacing an existing
// file whole or not at all (ReplacingFile). Throws orvex::Error naming the file and the
// system's reason.
void SavePicture(const Picture& picture, const std::string& path);

// Saves `picture` at `path` in `options.format`, with what `extras` kept where the format
// holds it, through a ReplacingFile as above. A bitmap is written as the overload above
// writes it, with the resolution `extras` kept and nothing else of them. Throws
// orvex::Error "Cannot save "<path>": <reason>".
void SavePicture(const Picture& picture, const PictureExtras& extras, const std::string& path,
                 const SaveOptions& options);
// The same, stopped within a strip of rows when `cancel` is set before the file is
// complete: false, and `path` is left as it was, no temporary file beside it. Sets
// `worker_peak_bytes`, when given, to the resident peak of the photo codec's worker
// process that encoded the picture (a WebP result's), 0 when this process encoded it.
bool SavePicture(const Picture& picture, const PictureExtras& extras, const std::string& path,
                 const SaveOptions& options, const CancellationToken& cancel,
                 std::size_t* worker_peak_bytes = nullptr);

// What encoding a picture of this size in `options.format` holds beyond the picture; 0
// for a bitmap, whose encoder works in a small buffer. Loads the photo codec module for
// the other formats; throws orvex::Error "Cannot save "<path>": ..." when it cannot be
// had.
std::size_t EncodingBytes(const std::string& path, const SaveOptions& options, int width, int height,
                          bool has_alpha);

}  // namespace orvex
