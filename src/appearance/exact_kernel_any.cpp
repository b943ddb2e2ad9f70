// The exact pass for inputs the whole-number kernel cannot take: fractions, values beyond
// 2^23, NaN or infinities, odd weights or slopes. One pixel at a time, and each pair with
// the pair loop's own arithmetic, seen from the side of the pair the loop sees it from.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "appearance/exact_kernel.h"

namespace orvex {
namespace {

// trunc(a - b) as a magnitude and a sign, the difference formed in double; the pair
// loop's own rule, NaN and overflow included.
struct TruncatedDifference {
  std::int64_t magnitude;
  int sign;
};

TruncatedDifference Truncate(float a, float b) {
  const double d = static_cast<double>(a) - static_cast<double>(b);
  const double size = std::fabs(d);
  if (!(size < 9.0e18)) return {std::numeric_limits<std::int64_t>::max(), d > 0 ? 1 : -1};
  // The conversion truncates, as std::trunc would, without a library call per channel.
  const auto m = static_cast<std::int64_t>(size);
  return {m, m == 0 ? 0 : (d > 0 ? 1 : -1)};
}

}  // namespace

bool SumBlockAnyValues(const ExactPass& pass, PixelBlock block) {
  constexpr int kChannels = FloatPlaneSet::kChannels;
  const int xp = block.column;
  for (int yp = block.first_row; yp < block.first_row + block.row_count; ++yp) {
    float value[kChannels];
    float sum[kChannels];
    for (int c = 0; c < kChannels; ++c) {
      value[c] = pass.input.at(c, xp, yp);
      sum[c] = pass.output.at(c, xp, yp);
    }
    float weight_sum = 0.0f;

    for (int xq = 0; xq < pass.width; ++xq) {
      if (pass.cancel.IsCancelled()) return false;
      const int dx = std::abs(xq - xp);
      const float* saturated = pass.weights.saturated(dx);
      const float* weight = pass.table.column(dx);
      for (int yq = 0; yq < pass.height; ++yq) {
        if (xq == xp && yq == yp) continue;
        // The pair loop forms the pair from its earlier pixel in column-major order.
        const bool p_first = xq > xp || (xq == xp && yq > yp);
        const float w0 = saturated[yp - yq];
        weight_sum += w0;
        for (int c = 0; c < kChannels; ++c) {
          const float other = pass.input.at(c, xq, yq);
          const TruncatedDifference t = p_first ? Truncate(value[c], other) : Truncate(other, value[c]);
          if (t.sign == 0) continue;
          const float v = t.magnitude <= pass.level_count
                              ? LevelResponse(pass.shape, t.magnitude, weight[std::abs(yp - yq)],
                                              pass.inverse_slope)
                              : w0;
          if ((t.sign > 0) == p_first) {
            sum[c] += v;
          } else {
            sum[c] -= v;
          }
        }
      }
    }

    for (int c = 0; c < kChannels; ++c)
      pass.output.at(c, xp, yp) = weight_sum != 0.0f ? sum[c] / weight_sum : 0.0f;
  }
  return true;
}

}  // namespace orvex
