/*
 * Turns one picture into a complete WebP file, in two stages that libwebp needs apart: first the
 * samples are coded into memory, then a mux wraps that coded picture with the metadata chunks and
 * assembles the file, which goes to `write` in pieces. The overload for a Picture interleaves the
 * alpha when there is one and hands on to the overload for plain samples, which does the work.
 * Small owners release libwebp's C structures on every way out, exceptions included. A stop is
 * looked for between the stages, in the progress hook and before each piece, and gives false,
 * while failures throw Error.
 */
#include "io/vips/webp_encoder.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <array>
#include <memory>
#include <span>
#include <string>
#include <utility>

#include "support/error.h"

namespace orvex::vips_codec {
namespace {

// Thrown when libwebp's initialisers return false: they compare the ABI version of the headers
// compiled in with that of the library loaded.
constexpr const char* kOtherLibwebp = "the libwebp found is not the one Orvex was built with";

// libvips's saver's settings: lossy, the default preset, effort (method) 4, alpha kept
// whole, no smart subsampling (so the picture is imported to YUV planes, not ARGB).
constexpr int kMethod = 4;
constexpr int kAlphaQuality = 100;

// The file goes out in pieces, each after a look at the token, as the other savers' bytes
// go out through libvips's target.
constexpr std::size_t kWritePiece = std::size_t{1} << 20;

class EncoderPicture {
 public:
  // The initialiser also clears the plane pointers, so the destructor can run on a picture that
  // was never imported.
  EncoderPicture() {
    if (!WebPPictureInit(&picture_)) throw Error(kOtherLibwebp);
  }
  ~EncoderPicture() { WebPPictureFree(&picture_); }
  // The structure holds raw pointers to its planes, and a copy would free them a second time. The
  // two owners below forbid copies for the same reason.
  EncoderPicture(const EncoderPicture&) = delete;
  EncoderPicture& operator=(const EncoderPicture&) = delete;

  WebPPicture& get() { return picture_; }

 private:
  WebPPicture picture_;
};

class MemoryWriter {
 public:
  MemoryWriter() { WebPMemoryWriterInit(&writer_); }
  ~MemoryWriter() { WebPMemoryWriterClear(&writer_); }
  MemoryWriter(const MemoryWriter&) = delete;
  MemoryWriter& operator=(const MemoryWriter&) = delete;

  WebPMemoryWriter& get() { return writer_; }

 private:
  WebPMemoryWriter writer_;
};

class AssembledFile {
 public:
  // Starts empty, as WebPMuxAssemble fills it with memory libwebp allocated, which WebPDataClear
  // must give back.
  AssembledFile() { WebPDataInit(&data_); }
  ~AssembledFile() { WebPDataClear(&data_); }
  AssembledFile(const AssembledFile&) = delete;
  AssembledFile& operator=(const AssembledFile&) = delete;

  WebPData& get() { return data_; }

 private:
  WebPData data_;
};

struct MuxDelete {
  void operator()(WebPMux* mux) const { WebPMuxDelete(mux); }
};

WebPConfig LibvipsConfig(int quality) {
  WebPConfig config;
  // The preset sets every field of the configuration, so the settings of our own come after it:
  // set earlier, they would be overwritten.
  if (!WebPConfigPreset(&config, WEBP_PRESET_DEFAULT, static_cast<float>(quality))) throw Error(kOtherLibwebp);
  config.lossless = 0;
  config.method = kMethod;
  config.alpha_quality = kAlphaQuality;
  if (!WebPValidateConfig(&config)) throw Error("libwebp refuses the quality " + std::to_string(quality));
  return config;
}

// libwebp converts the picture to planes of its own as it takes it. With alpha it weighs
// the colours by it, so the alpha goes in with the colours, interleaved.
void Import(const InterleavedPixels& pixels, WebPPicture& into) {
  // All three fields are read by the import: the size decides how much it allocates, and
  // `use_argb` at 0 makes it convert to YUV planes at once.
  into.use_argb = 0;
  into.width = pixels.width;
  into.height = pixels.height;
  // libwebp takes the stride as an int. Rows without padding fit easily: the widest picture
  // allowed, 16383 pixels with alpha, has 65532 bytes a row.
  const int stride = static_cast<int>(pixels.stride);
  const bool imported = pixels.bgra ? WebPPictureImportBGRA(&into, pixels.data, stride) != 0
                                    : WebPPictureImportBGR(&into, pixels.data, stride) != 0;
  if (!imported) throw Error("not enough memory for libwebp's copy of the picture");
}

std::string Reason(WebPEncodingError error) {
  // A stop also ends WebPEncode with an error code, but the caller answers that one before it asks
  // for a reason here.
  switch (error) {
    case VP8_ENC_ERROR_OUT_OF_MEMORY:
    case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY:
      return "libwebp ran out of memory";
    case VP8_ENC_ERROR_PARTITION0_OVERFLOW:
    case VP8_ENC_ERROR_PARTITION_OVERFLOW:
      return "the coded picture is larger than a WebP file's parts hold: a lower quality or another format will do";
    case VP8_ENC_ERROR_FILE_TOO_BIG:
      return "the file would be larger than the 4 GiB a WebP file holds";
    default:
      return "libwebp failed (error " + std::to_string(static_cast<int>(error)) + ")";
  }
}

int GoOnUnlessStopped(int, const WebPPicture* picture) {
  // Zero makes WebPEncode give up with VP8_ENC_ERROR_USER_ABORT, by which EncodeWebp tells a stop
  // from a failure. `user_data` must therefore point to the token before the encoding starts.
  return static_cast<const CancellationToken*>(picture->user_data)->IsCancelled() ? 0 : 1;
}

}  // namespace

void BgraRow(const Picture& picture, const std::uint8_t* alpha, int y, std::uint8_t* into) {
  const auto width = static_cast<std::size_t>(picture.width());
  const std::uint8_t* from = picture.row(y);
  // The alpha plane has no padding between its rows: with a width of 100, row 2 starts at byte
  // 200. The picture's row is found by row(), which knows its own layout.
  const std::uint8_t* from_alpha = alpha + static_cast<std::size_t>(y) * width;
  for (std::size_t x = 0; x < width; ++x, into += 4, from += 3) {
    into[0] = from[0];
    into[1] = from[1];
    into[2] = from[2];
    into[3] = from_alpha[x];
  }
}

void RequireWebpSize(int width, int height) {
  // The limit itself is allowed: 16383 pixels a side pass, 16384 throw.
  if (width > WEBP_MAX_DIMENSION || height > WEBP_MAX_DIMENSION)
    throw Error("a WebP file holds at most " + std::to_string(WEBP_MAX_DIMENSION) + " pixels a side, and the result is " +
                std::to_string(width) + " x " + std::to_string(height) + ": save it as PNG, JPEG or TIFF");
}

bool EncodeWebp(const Picture& picture, const std::uint8_t* alpha, int quality, const WebpChunks& chunks,
                const ByteSink& write, const CancellationToken& cancel) {
  // Checked before the interleaved copy is made, so that a picture too large for the format costs
  // no memory.
  RequireWebpSize(picture.width(), picture.height());
  if (!alpha)
    return EncodeWebp({picture.row(0), picture.bytes_per_line(), picture.width(), picture.height(), false}, quality,
                      chunks, write, cancel);
  const std::size_t stride = 4 * static_cast<std::size_t>(picture.width());
  // A second copy of the whole picture, held until the encoding returns: 4000 x 3000 pixels take
  // 48,000,000 bytes.
  std::vector<std::uint8_t> bgra(stride * static_cast<std::size_t>(picture.height()));
  for (int y = 0; y < picture.height(); ++y) BgraRow(picture, alpha, y, bgra.data() + stride * static_cast<std::size_t>(y));
  return EncodeWebp({bgra.data(), stride, picture.width(), picture.height(), true}, quality, chunks, write, cancel);
}

bool EncodeWebp(const InterleavedPixels& pixels, int quality, const WebpChunks& chunks, const ByteSink& write,
                const CancellationToken& cancel) {
  RequireWebpSize(pixels.width, pixels.height);
  const WebPConfig config = LibvipsConfig(quality);
  if (cancel.IsCancelled()) return false;
  // Declared before the mux, which only points into this memory, so that it is destroyed after it.
  MemoryWriter encoded;
  {
    // The block frees libwebp's planes as soon as the coding is done, before the assembling makes
    // another copy of the coded picture.
    EncoderPicture coded;
    Import(pixels, coded.get());
    coded.get().writer = WebPMemoryWrite;
    coded.get().custom_ptr = &encoded.get();
    coded.get().progress_hook = GoOnUnlessStopped;
    // `user_data` is a plain void pointer, hence the cast. The hook turns it back to const and
    // only reads it.
    coded.get().user_data = const_cast<CancellationToken*>(&cancel);
    if (!WebPEncode(&config, &coded.get())) {
      if (coded.get().error_code == VP8_ENC_ERROR_USER_ABORT) return false;
      throw Error(Reason(coded.get().error_code));
    }
  }
  if (cancel.IsCancelled()) return false;

  const WebPData image{encoded.get().mem, encoded.get().size};
  // The 0 means that the data is not copied, here as for the chunks below: `encoded` and `chunks`
  // must stay unchanged until the file is assembled.
  const std::unique_ptr<WebPMux, MuxDelete> mux(WebPMuxCreate(&image, 0));
  if (!mux) throw Error("libwebp cannot read back the WebP data it wrote");
  // A chunk's name is exactly four characters, which is why "XMP " ends in a space.
  const std::array<std::pair<const char*, const std::vector<std::uint8_t>*>, 3> named{
      {{"ICCP", &chunks.icc_profile}, {"EXIF", &chunks.exif}, {"XMP ", &chunks.xmp}}};
  for (const auto& [fourcc, bytes] : named) {
    if (bytes->empty()) continue;
    const WebPData chunk{bytes->data(), bytes->size()};
    if (WebPMuxSetChunk(mux.get(), fourcc, &chunk, 0) != WEBP_MUX_OK)
      throw Error(std::string("libwebp cannot add the ") + fourcc + " chunk");
  }
  AssembledFile file;
  if (WebPMuxAssemble(mux.get(), &file.get()) != WEBP_MUX_OK) throw Error("libwebp cannot put the WebP file together");

  const std::span<const std::uint8_t> bytes(file.get().bytes, file.get().size);
  // A file of 2.5 MiB goes out as 1, 1 and 0.5 MiB. A stop seen before the last piece leaves the
  // first two written, so the caller must discard them when it gets false.
  for (std::size_t at = 0; at < bytes.size(); at += kWritePiece) {
    if (cancel.IsCancelled()) return false;
    write(bytes.subspan(at, std::min(kWritePiece, bytes.size() - at)));
  }
  return true;
}

}  // namespace orvex::vips_codec
