#pragma once

#include <cstddef>
#include <limits>
#include <vector>

#include "appearance/distance_table.h"
#include "appearance/exact_levels.h"

namespace orvex {

// The weights of one column offset dx laid out by signed row offset j = yp - yq, so that
// the partners of consecutive pixels p of one column, seen from one partner q, read one
// contiguous slice: entry (dx, j) = f(w(dx, |j|)) for |j| < height, 0 beyond (the padding
// that vector tails read). The self pair (dx = 0, j = 0) holds 0, whatever the table
// says: it must add nothing.
//
// O(width * height) memory: 2 * width * height floats for the saturated responses, and as
// many doubles for the level factors when the shape needs them.
class MirroredWeights {
 public:
  // `padding` rows beyond the last valid offset: at least the rows a kernel reads past
  // the image's last row.
  MirroredWeights(const DistanceTable& weights, int width, int height, int padding);

  // Adds the level factors of `formula` (see exact_levels.h).
  void AddLevelFactors(const DistanceTable& weights, LevelFormula formula, float inverse_slope);

  // Pointers to the entry (dx, j = 0); valid for j in -(height - 1) .. height - 1 + padding.
  const float* saturated(int dx) const { return saturated_.data() + Origin(dx); }
  const double* level_factors(int dx) const { return level_factors_.data() + Origin(dx); }

  std::size_t stride() const { return stride_; }

 private:
  std::size_t Origin(int dx) const {
    return static_cast<std::size_t>(dx) * stride_ + static_cast<std::size_t>(height_ - 1);
  }

  int width_;
  int height_;
  std::size_t stride_;
  std::vector<float> saturated_;
  std::vector<double> level_factors_;
};

// What the fast kernel relies on: every weight it may read is non-negative and its
// saturated response 255 * w is finite (a sign of 0 times an infinite weight would add
// NaN where the pair loop adds nothing). Also the smallest positive weight (infinity when
// there is none).
struct WeightRange {
  bool usable = true;
  float smallest_positive = std::numeric_limits<float>::infinity();
};
WeightRange ScanWeights(const DistanceTable& weights, int width, int height);

}  // namespace orvex
