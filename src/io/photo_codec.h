#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "io/byte_source.h"
#include "io/picture_extras.h"
#include "io/picture_format.h"
#include "support/cancellation.h"

namespace orvex {

// The photo codec reads and writes every format but BMP, through libvips. It lives in a
// module of its own, orvex-photo-codec.so, that io/ loads on the first photo a process
// meets (photo_codec_module.h): libvips brings over a hundred shared libraries, which a
// run over bitmaps and `orvex-cli --help` should not pay for. Measured on the build
// machine (2 cores, load average 6 to 7, medians of 41 runs): orvex-cli linked to libvips
// needs 111 libraries and 43 to 54 ms of CPU for --help and 40 to 55 ms for a 32 x 24
// bitmap job, against 20 libraries and 11 to 12 ms, 15 ms with the module; the first
// photo costs the same either way (139 libraries, 70 ms for a 32 x 24 JPEG job). This is
// the interface between the two; both sides are built together, and exceptions
// (orvex::Error) cross it as they would inside one library (libstdc++ matches exception
// types by name).

// What a photo's header says, read before anything is decoded.
struct PhotoHeader {
  PictureFormat format = PictureFormat::Jpeg;
  int width = 0;  // of the upright picture
  int height = 0;
  bool has_alpha = false;
  // What the library holds while it decodes, beyond the picture and its alpha plane.
  std::size_t decoding_bytes = 0;
  // Lines for the log about choices made in reading the photo (which page of several).
  std::vector<std::string> notes;
};

// One photo whose header has been read.
class PhotoDecoder {
 public:
  virtual ~PhotoDecoder() = default;
  virtual const PhotoHeader& header() const = 0;
  // Decodes the photo, upright, in sRGB, 8 bits a sample. Once. Nothing when `cancel` is
  // set before the end: a large photo takes seconds, and the decoding stops within a
  // strip of rows, for an interlaced PNG at the next read of the file, and for a HEIF or
  // AVIF photo, which the module's worker process decodes, at once. Throws orvex::Error
  // naming the file for a file that turns out truncated or damaged.
  virtual std::optional<LoadedPicture> Decode(const CancellationToken& cancel) = 0;
  // After Decode: the resident peak of the codec's worker process that decoded the
  // photo, memory the job needs that this process's peak does not show; 0 when this
  // process decoded it.
  virtual std::size_t worker_peak_bytes() const = 0;
};

using ByteSink = std::function<void(std::span<const std::uint8_t>)>;

class PhotoCodec {
 public:
  virtual ~PhotoCodec() = default;
  // Reads the header of `file`, whose content is `format`, and nothing more. Throws
  // orvex::Error naming `file_name` when it cannot be read.
  virtual std::unique_ptr<PhotoDecoder> Open(std::shared_ptr<const ByteSource> file, PictureFormat format,
                                             const std::string& file_name) const = 0;
  // Encodes `picture` with its `extras` as `options` say (never BMP), handing the bytes
  // to `write` as they come. False when `cancel` is set before the end: the encoding
  // stops within a strip of rows (WebP, encoded by the codec's worker process, at once),
  // and what `write` was given is no whole file. Sets `worker_peak_bytes`, when given, to
  // the resident peak of the worker process that encoded it, 0 when this process did.
  // Throws orvex::Error with the reason (`write`'s own errors pass through as they are).
  virtual bool Encode(const Picture& picture, const PictureExtras& extras, const SaveOptions& options,
                      const ByteSink& write, const CancellationToken& cancel,
                      std::size_t* worker_peak_bytes) const = 0;
  // What the library holds while it encodes a picture of this size.
  virtual std::size_t EncodingBytes(const SaveOptions& options, int width, int height,
                                    bool has_alpha) const = 0;
};

// The module's one exported function, "orvex_photo_codec": the codec, or null when the
// module was built for another interface.
// 5: a CancellationToken may be part of an outer one, which the module reads through it.
inline constexpr int kPhotoCodecInterface = 5;
using PhotoCodecEntry = const PhotoCodec* (*)(int interface);

}  // namespace orvex
