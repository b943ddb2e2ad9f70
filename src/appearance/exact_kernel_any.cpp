// The exact pass for inputs the whole-number kernel cannot take: fractions, values beyond
// 2^23, NaN or infinities, odd weights or slopes. One pixel at a time, and each pair with
// the pair loop's own arithmetic, seen from the side of the pair the loop sees it from.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "appearance/exact_kernel.h"
#include "appearance/input_range.h"

namespace orvex {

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
          const TruncatedDifference t = p_first ? TruncateDifference(value[c], other) : TruncateDifference(other, value[c]);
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
