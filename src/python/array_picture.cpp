/*
 * Converts between arrays of any stride, red first, and three-byte pixels, blue first.
 * PictureFromArray stores alpha row by row and PictureToArray reads it back in that order, so the
 * picture handed back must have the source's width and height for each opacity to meet its own
 * pixel.
 */
#include "python/array_picture.h"

#include <cstring>

#include "io/sample_depth.h"

namespace orvex::python {
namespace {

// One sample as 8 bits. memcpy: a view of a byte buffer may leave 16-bit samples
// unaligned.
std::uint8_t SampleAt(const std::uint8_t* at, bool sixteen_bits) {
  if (!sixteen_bits) return *at;
  std::uint16_t v;
  std::memcpy(&v, at, sizeof v);
  return EightBitSample(v);
}

}  // namespace

ArrayPicture PictureFromArray(const SampleArray& array) {
  ArrayPicture taken{Picture(array.width, array.height), {}};
  const bool has_alpha = array.channels == 4;
  if (has_alpha) taken.alpha.resize(static_cast<std::size_t>(array.width) * static_cast<std::size_t>(array.height));
  for (int y = 0; y < array.height; ++y) {
    std::uint8_t* out = taken.picture.row(y);
    // The offset is signed: in a view flipped top to bottom with a row_stride of -12, row 2 starts
    // 24 bytes before first.
    const std::uint8_t* pixel = array.first + y * array.row_stride;
    for (int x = 0; x < array.width; ++x, out += 3, pixel += array.column_stride) {
      if (array.channels == 1) {
        out[0] = out[1] = out[2] = SampleAt(pixel, array.sixteen_bits);
        continue;
      }
      // Pictures are blue, green, red.
      out[2] = SampleAt(pixel, array.sixteen_bits);
      out[1] = SampleAt(pixel + array.channel_stride, array.sixteen_bits);
      out[0] = SampleAt(pixel + 2 * array.channel_stride, array.sixteen_bits);
      if (has_alpha)
        taken.alpha[static_cast<std::size_t>(y) * static_cast<std::size_t>(array.width) + static_cast<std::size_t>(x)] =
            SampleAt(pixel + 3 * array.channel_stride, array.sixteen_bits);
    }
  }
  return taken;
}

void PictureToArray(const Picture& picture, const std::vector<std::uint8_t>& alpha, int channels,
                    std::uint8_t* out) {
  const std::uint8_t* opacity = alpha.data();
  for (int y = 0; y < picture.height(); ++y) {
    const std::uint8_t* in = picture.row(y);
    for (int x = 0; x < picture.width(); ++x, in += 3) {
      if (channels == 1) {
        *out++ = in[1];
        continue;
      }
      *out++ = in[2];
      *out++ = in[1];
      *out++ = in[0];
      // The opacity pointer moves only for RGBA, so alpha must then hold width x height bytes;
      // with 1 or 3 channels it is not read and may be empty.
      if (channels == 4) *out++ = *opacity++;
    }
  }
}

}  // namespace orvex::python
