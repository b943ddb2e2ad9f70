#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "io/picture.h"

namespace orvex::python {

// An image array as numpy lays it out, whatever its strides: rows, columns and channels,
// each a number of bytes apart (negative for a reversed view). Channels in the order red,
// green, blue, then alpha; one channel for gray.
struct SampleArray {
  const std::uint8_t* first = nullptr;  // row 0, column 0, channel 0
  int height = 0;
  int width = 0;
  int channels = 3;  // 1 gray, 3 RGB, 4 RGBA
  std::ptrdiff_t row_stride = 0;
  std::ptrdiff_t column_stride = 0;
  std::ptrdiff_t channel_stride = 0;
  bool sixteen_bits = false;  // native-endian uint16 samples, otherwise uint8
};

// A picture taken from an array as the photo codec takes a photo: gray becomes three
// equal channels, 16-bit samples are rounded to 8 bits as the codec rounds them
// (io/sample_depth.h), and alpha is set aside (rounded alike), one byte a pixel, rows from
// the top; empty without alpha. Throws std::bad_alloc when the pixels cannot be had.
struct ArrayPicture {
  Picture picture;
  std::vector<std::uint8_t> alpha;
};
ArrayPicture PictureFromArray(const SampleArray& array);

// `picture` written into `out`, a contiguous uint8 array of the picture's height, width
// and `channels` (1, 3 or 4) in that order: gray takes the green channel (the three are
// equal for a gray source, whose channels go through the same arithmetic), RGBA takes
// `alpha` back.
void PictureToArray(const Picture& picture, const std::vector<std::uint8_t>& alpha, int channels,
                    std::uint8_t* out);

}  // namespace orvex::python
