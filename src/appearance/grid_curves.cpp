#include "appearance/grid_curves.h"

#include <algorithm>

namespace orvex {

ResponseCurves::ResponseCurves(Shape shape, float inverse_slope, const LevelSlots& slots)
    : slope_(shape == Shape::Slope) {
  // Differences of levels 0..255 never exceed 255: a larger level count changes nothing.
  const int reach = slope_ ? static_cast<int>(std::min<std::int64_t>(LevelCount(shape, inverse_slope), 255)) : 0;
  if (slope_) per_level_ = 1.0 / static_cast<double>(inverse_slope);
  for (int s = 0; s < slots.Count(); ++s) {
    const int level = slots.levels[static_cast<std::size_t>(s)];
    levels_.push_back(level);
    below_.push_back(static_cast<int>(std::lower_bound(slots.levels.begin(), slots.levels.end(), level - reach) -
                                      slots.levels.begin()));
    above_.push_back(static_cast<int>(std::upper_bound(slots.levels.begin(), slots.levels.end(), level + reach) -
                                      slots.levels.begin()));
  }
}

void ResponseCurves::ComputeColumn(const float* counts, std::size_t slot_stride, int rows, float* curves,
                                   double* scratch) const {
  constexpr int kBlock = kRowsPerBlock;
  const int n = Count();
  const std::size_t stride = static_cast<std::size_t>(kBlock);
  // count_sum[k * kBlock + r] and moment_sum[...]: the sums of count(l) and l * count(l)
  // over the slots below k, for row r of the block.
  double* count_sum = scratch;
  double* moment_sum = scratch + (static_cast<std::size_t>(n) + 1) * stride;
  for (int first = 0; first < rows; first += kBlock) {
    const int block = std::min(kBlock, rows - first);
    std::fill_n(count_sum, block, 0.0);
    std::fill_n(moment_sum, block, 0.0);
    for (int s = 0; s < n; ++s) {
      const float* c = counts + static_cast<std::size_t>(s) * slot_stride + static_cast<std::size_t>(first);
      const double level = levels_[static_cast<std::size_t>(s)];
      const double* cs = count_sum + static_cast<std::size_t>(s) * stride;
      const double* ms = moment_sum + static_cast<std::size_t>(s) * stride;
      double* cs_next = count_sum + static_cast<std::size_t>(s + 1) * stride;
      double* ms_next = moment_sum + static_cast<std::size_t>(s + 1) * stride;
      for (int r = 0; r < block; ++r) {
        const double v = static_cast<double>(c[r]);
        cs_next[r] = cs[r] + v;
        ms_next[r] = ms[r] + level * v;
      }
    }
    const double* total = count_sum + static_cast<std::size_t>(n) * stride;
    for (int s = 0; s < n; ++s) {
      const std::size_t lo = static_cast<std::size_t>(below_[static_cast<std::size_t>(s)]) * stride;
      const std::size_t hi = static_cast<std::size_t>(above_[static_cast<std::size_t>(s)]) * stride;
      const std::size_t at = static_cast<std::size_t>(s) * stride;
      const std::size_t after = at + stride;
      const double a = levels_[static_cast<std::size_t>(s)];
      float* out = curves + static_cast<std::size_t>(s) * static_cast<std::size_t>(rows) + static_cast<std::size_t>(first);
      if (slope_) {
        for (int r = 0; r < block; ++r) {
          // Saturated partners: +255 below the linear run, -255 above it; partners
          // a - L .. a - 1 respond (a - l) / x, partners a + 1 .. a + L -(l - a) / x.
          const double saturated = 255.0 * (count_sum[lo + r] - (total[r] - count_sum[hi + r]));
          const double lower = a * (count_sum[at + r] - count_sum[lo + r]) - (moment_sum[at + r] - moment_sum[lo + r]);
          const double upper =
              (moment_sum[hi + r] - moment_sum[after + r]) - a * (count_sum[hi + r] - count_sum[after + r]);
          out[r] = static_cast<float>(saturated + (lower - upper) * per_level_);
        }
      } else {
        for (int r = 0; r < block; ++r)
          out[r] = static_cast<float>(255.0 * (count_sum[lo + r] - (total[r] - count_sum[hi + r])));
      }
    }
  }
}

}  // namespace orvex
