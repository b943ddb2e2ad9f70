#include "io/vips/vips_memory.h"

#include <algorithm>

namespace orvex::vips_codec {
namespace {

// libvips runs a pipeline a strip at a time on each of its threads, each operation of the
// pipeline holding its own output strip, and the sink two strips more; libjpeg, libpng and
// libtiff keep a few rows of their own. Measured on 3-megapixel photos: 3 to 5 MB.
constexpr std::size_t kStripRows = 32;
constexpr std::size_t kOperations = 4;
constexpr std::size_t kFixedBytes = std::size_t{4} << 20;

// HEIF photos are decoded and WebP results encoded by the photo worker, a process of its
// own (photo_worker.h): its libraries and libvips's start hold 22 MB for a WebP result,
// 33 MB for a HEIF photo (libheif's decoders), measured as the worker's own peak.
constexpr std::size_t kWorkerProcessBytes = std::size_t{36} << 20;

std::size_t StreamingBytes(int width, int bands) {
  const std::size_t threads = static_cast<std::size_t>(std::max(vips_concurrency_get(), 1)) + 2;
  const std::size_t strip = kStripRows * static_cast<std::size_t>(std::max(width, 0)) *
                            static_cast<std::size_t>(std::max(bands, 1)) * 2;
  return kFixedBytes + threads * kOperations * strip;
}

std::size_t PixelsOf(int width, int height) {
  return static_cast<std::size_t>(std::max(width, 0)) * static_cast<std::size_t>(std::max(height, 0));
}

}  // namespace

std::size_t DecodingBytes(const vips::VImage& image, PictureFormat format, std::uint64_t file_bytes) {
  const std::size_t pixels = PixelsOf(image.width(), image.height());
  const auto bands = static_cast<std::size_t>(image.bands());
  const std::size_t whole = pixels * bands * vips_format_sizeof(image.format());
  const bool interlaced = image.get_typeof("interlaced") != 0 && image.get_int("interlaced") != 0;
  const auto file = static_cast<std::size_t>(file_bytes);
  std::size_t held = 0;
  switch (format) {
    case PictureFormat::Jpeg:
      // A progressive JPEG is refined scan by scan: libjpeg keeps every coefficient, two
      // bytes each, of the whole picture (14 MB for 3 megapixels at 4:2:0).
      if (interlaced) held = pixels * bands * 2;
      break;
    case PictureFormat::Png:
      // An interlaced PNG is decoded whole before its first row is complete (10 MB).
      if (interlaced) held = whole;
      break;
    case PictureFormat::Tiff:
      // A strip may hold the whole picture, as some writers make it.
      held = whole;
      break;
    case PictureFormat::Webp:
      // libwebp decodes the whole file into four bytes a pixel, through planes of its own
      // (25 MB for 3 megapixels of noise).
      held = file + pixels * 7;
      break;
    case PictureFormat::Heif:
      // libheif decodes the whole picture into planes, then into interleaved samples, which
      // libvips copies (30 MB), in the worker, which is given the file in memory (its
      // second copy) and sends the picture strip by strip. Samples of more than 8 bits go
      // through planes of 16 bits and more steps (4.5 times the samples, 325 MB for 12
      // megapixels of 12 bits with chroma kept whole); the worker's huge pages hold up to
      // a third more than 4 KiB pages would (606 MB, not 462, for 67 megapixels of 8 bits).
      held = 2 * file + (vips_format_sizeof(image.format()) > 1 ? 5 : 3) * whole + kWorkerProcessBytes;
      break;
    case PictureFormat::Bmp:
      break;
  }
  return held + StreamingBytes(image.width(), image.bands());
}

std::size_t EncodingBytes(const SaveOptions& options, int width, int height, bool has_alpha) {
  const std::size_t pixels = PixelsOf(width, height);
  const std::size_t bands = has_alpha ? 4 : 3;
  std::size_t held = 0;
  switch (options.format) {
    case PictureFormat::Webp:
      // libwebp converts the picture to planes of its own, analyses and codes it whole,
      // keeping the coded file until it is complete and then a copy with the metadata
      // (52 MB for 3 megapixels of noise, the worst it meets). An alpha plane it codes
      // apart, losslessly, through planes of four bytes a pixel and their matches
      // (96 MB with noise for alpha). All of it in the worker, which takes a copy of the
      // samples, three bytes a pixel, four with alpha.
      held = pixels * (has_alpha ? 44 + 4 : 24 + 3) + kWorkerProcessBytes;
      break;
    case PictureFormat::Tiff:
      // The file is put together in memory (vips_encoder.cpp), in a buffer that doubles as
      // it grows: up to twice the samples (17 MB).
      held = 2 * pixels * bands;
      break;
    case PictureFormat::Jpeg:  // with the standard Huffman tables, row by row
    case PictureFormat::Png:
    case PictureFormat::Bmp:
    case PictureFormat::Heif:
      break;
  }
  return held + StreamingBytes(width, static_cast<int>(bands));
}

}  // namespace orvex::vips_codec
