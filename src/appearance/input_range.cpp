/*
 * Reduces a picture to two flags, which a single value can clear, and the widest spread within one
 * channel; channels are not compared with each other.
 */
#include "appearance/input_range.h"

#include <algorithm>
#include <cmath>

namespace orvex {

InputRange ScanInput(const FloatPlaneSet& input, int width, int height) {
  constexpr float kLargestWhole = 8388608.0f;  // 2^23: differences up to 2^24 stay exact
  InputRange range;
  for (int c = 0; c < FloatPlaneSet::kChannels; ++c) {
    float lo = std::numeric_limits<float>::infinity();
    float hi = -lo;
    for (int x = 0; x < width; ++x) {
      const float* column = input.column(c, x);
      for (int y = 0; y < height; ++y) {
        const float v = column[y];
        const bool whole = std::fabs(v) <= kLargestWhole && v == std::trunc(v);
        range.whole_numbers = range.whole_numbers && whole;
        range.whole_levels = range.whole_levels && whole && v >= 0.0f && v <= 255.0f;
        // A NaN clears both flags but leaves lo and hi alone, as its comparisons are false.
        lo = std::min(lo, v);
        hi = std::max(hi, v);
      }
    }
    // False for a picture without pixels, where hi is still minus infinity.
    if (hi >= lo)
      range.largest_difference = std::max(range.largest_difference, TruncateDifference(hi, lo).magnitude);
  }
  return range;
}

}  // namespace orvex
