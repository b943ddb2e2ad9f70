#pragma once

#include <vector>

#include "appearance/distance_table.h"

namespace orvex {

// Sums of the distance weights over rectangles of mirrored offsets, in double, from the
// cumulative sums of the table's first `width` x `height` entries. The origin counts as
// 0 whatever the table holds there: the pass never pairs a pixel with itself.
class WeightPrefixSums {
 public:
  WeightPrefixSums(const DistanceTable& weights, int width, int height);

  // The sum of w(|dx|, |dy|) over dx = -left .. right and dy = -up .. down, each bound
  // from 0 to the table's extent minus 1.
  double MirroredBoxSum(int left, int right, int up, int down) const;

 private:
  double At(int dx, int dy) const {
    return cumulative_[static_cast<std::size_t>(dx) * static_cast<std::size_t>(height_) +
                       static_cast<std::size_t>(dy)];
  }

  int height_;
  std::vector<double> cumulative_;  // column-major, like the table
};

// Every pixel's weight sum, the sum of w over all its partners, exactly up to double
// rounding (column-major, width x height).
std::vector<double> PixelWeightSums(const WeightPrefixSums& sums, int width, int height);

// How far the weights must reach for the sums they leave out to be negligible: the
// smallest half-extents (equal in both directions where the image allows) such that the
// weight outside the box |dx| <= reach_x, |dy| <= reach_y, scaled by `response_ratio` (the
// largest response over the saturated one), stays below `tolerance` times
// `smallest_weight_sum`. Then no pixel's appearance moves by more than `tolerance`. For
// Alfa 0 nothing is negligible and the reach is the whole image.
struct KernelReach {
  int x = 0;
  int y = 0;
};
KernelReach ChooseKernelReach(const WeightPrefixSums& sums, int width, int height,
                              double smallest_weight_sum, double response_ratio, double tolerance);

}  // namespace orvex
