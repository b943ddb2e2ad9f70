/*
 * Works out once, for each level present, which slots respond linearly and which are saturated,
 * then lends these bounds to the column kernel.
 */
#include "appearance/grid_curves.h"

#include <algorithm>

namespace orvex {

ResponseCurves::ResponseCurves(Shape shape, float inverse_slope, const LevelSlots& slots)
    : slope_(shape == Shape::Slope) {
  // Differences of levels 0..255 never exceed 255: a larger level count changes nothing.
  const int reach =
      slope_ ? static_cast<int>(std::min<std::int64_t>(LevelCount(shape, inverse_slope), 255)) : 0;
  if (slope_) per_level_ = 1.0 / static_cast<double>(inverse_slope);
  for (int s = 0; s < slots.Count(); ++s) {
    const int level = slots.levels[static_cast<std::size_t>(s)];
    levels_.push_back(level);
    // Both searches need ascending levels. With levels 10, 12, 20 and reach 3, slot 1 gets 0 here
    // and 2 in above_, so only slot 2 saturates; reach 0 gives 1 and 2, leaving the slot alone.
    below_.push_back(
        static_cast<int>(std::lower_bound(slots.levels.begin(), slots.levels.end(), level - reach) -
                         slots.levels.begin()));
    above_.push_back(
        static_cast<int>(std::upper_bound(slots.levels.begin(), slots.levels.end(), level + reach) -
                         slots.levels.begin()));
  }
}

void ResponseCurves::ComputeColumn(const float* counts, std::size_t count_stride, int rows,
                                   float* curves, std::size_t curve_stride, double* scratch) const {
  // The pointers borrow this object's vectors for the length of the call.
  const CurveRuns runs{slope_, per_level_, Count(), levels_.data(), below_.data(), above_.data()};
  ComputeCurveColumn(runs, counts, count_stride, rows, curves, curve_stride, scratch);
}

}  // namespace orvex
