#include "subsample/subsample_image.h"

#include <algorithm>
#include <cstdint>

namespace orvex {

void SubsampleImage(const FloatPlaneSet& source, FloatPlaneSet& destination, int width,
                    int height, int factor, FloatPlaneSet& original) {
  // 64-bit block starts: b + f must not wrap for a factor near the int range, and the
  // block's far edge is clipped to the image up front so that a factor far larger than
  // the picture costs no more than one pass over its pixels.
  const std::int64_t f = factor;
  for (int c = 0; c < FloatPlaneSet::kChannels; ++c) {
    for (std::int64_t b = 0; b < width; b += f) {
      const auto x_end = static_cast<int>(std::min<std::int64_t>(b + f, width));
      for (std::int64_t r = 0; r < height; r += f) {
        const auto y_end = static_cast<int>(std::min<std::int64_t>(r + f, height));
        std::int64_t sum = 0;
        std::int64_t count = 0;
        for (auto x = static_cast<int>(b); x < x_end; ++x) {
          const float* in = source.column(c, x);
          float* copy = original.column(c, x);
          for (auto y = static_cast<int>(r); y < y_end; ++y) {
            copy[y] = in[y];
            sum = static_cast<std::int64_t>(static_cast<double>(sum) + in[y]);
            ++count;
          }
        }
        destination.at(c, static_cast<int>(b / f), static_cast<int>(r / f)) =
            static_cast<float>(sum / count);
      }
    }
  }
}

}  // namespace orvex
