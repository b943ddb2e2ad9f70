/*
 * Averages each channel into one whole-number gray, with one overload for float planes and one for
 * 8-bit levels.
 */
#include "scaling/mean_gray.h"

#include <cmath>
#include <cstdint>

namespace orvex {

MeanGray ChannelMeanGray(const FloatPlaneSet& input, int width, int height) {
  // Widened before multiplying, so that the product cannot overflow int.
  const std::int64_t pixels = static_cast<std::int64_t>(width) * height;
  if (pixels == 0) return kDefaultMeanGray;
  MeanGray gray{};
  for (int c = 0; c < FloatPlaneSet::kChannels; ++c) {
    std::int64_t sum = 0;
    for (int x = 0; x < width; ++x) {
      const float* column = input.column(c, x);
      // Cutting after every addition keeps fractions from building up: two values of 0.6 leave 0,
      // not 1.
      for (int y = 0; y < height; ++y)
        sum = static_cast<std::int64_t>(std::trunc(static_cast<double>(sum) + column[y]));
    }
    gray[c] = static_cast<float>(sum / pixels);
  }
  return gray;
}

MeanGray ChannelMeanGray(const LevelPlaneSet& input, int width, int height) {
  const std::int64_t pixels = static_cast<std::int64_t>(width) * height;
  if (pixels == 0) return kDefaultMeanGray;
  MeanGray gray{};
  for (int c = 0; c < LevelPlaneSet::kChannels; ++c) {
    // Whole levels add exactly: the truncation after each addition changes nothing.
    std::int64_t sum = 0;
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* column = input.column(c, x);
      for (int y = 0; y < height; ++y) sum += column[y];
    }
    // Integer division drops the fraction: levels 10 and 13 give 23 / 2 = 11.
    gray[c] = static_cast<float>(sum / pixels);
  }
  return gray;
}

}  // namespace orvex
