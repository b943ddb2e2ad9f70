/*
 * Lays distance weights out by signed row offset, as saturated responses and, on request, as level
 * factors; both arrays share one stride and origin. A separate scan tells whether the weights suit
 * the fast kernel.
 */
#include "appearance/mirrored_weights.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "appearance/level_tables.h"

namespace orvex {
namespace {

// Fills the valid span of one mirrored column from a function of the offset (dx, |j|).
template <typename T, typename Value>
void FillMirrored(T* origin, int height, Value value) {
  // With height 3 this writes j = -2 .. 2 from value(2), value(1), value(0), value(1), value(2),
  // so origin needs height - 1 entries before it.
  for (int j = -(height - 1); j <= height - 1; ++j) origin[j] = value(std::abs(j));
}

}  // namespace

MirroredWeights::MirroredWeights(const DistanceTable& weights, int width, int height, int padding)
    : width_(width),
      height_(height),
      stride_(static_cast<std::size_t>(2 * height - 1 + padding)),
      saturated_(static_cast<std::size_t>(width) * stride_, 0.0f) {
  for (int dx = 0; dx < width; ++dx) {
    const float* column = weights.column(dx);
    FillMirrored(saturated_.data() + Origin(dx), height,
                 [&](int dy) { return SaturatedResponse(column[dy]); });
  }
  // Must follow the fill, which wrote the table's own origin here.
  if (width > 0 && height > 0) saturated_[Origin(0)] = 0.0f;
}

void MirroredWeights::AddLevelFactors(const DistanceTable& weights, LevelFormula formula,
                                      float inverse_slope) {
  // Zeroes the padding too, and replaces the factors of an earlier call.
  level_factors_.assign(static_cast<std::size_t>(width_) * stride_, 0.0);
  for (int dx = 0; dx < width_; ++dx) {
    const float* column = weights.column(dx);
    FillMirrored(level_factors_.data() + Origin(dx), height_,
                 [&](int dy) { return LevelFactor(formula, column[dy], inverse_slope); });
  }
  if (width_ > 0 && height_ > 0) level_factors_[Origin(0)] = 0.0;
}

WeightRange ScanWeights(const DistanceTable& weights, int width, int height) {
  WeightRange range;
  for (int dx = 0; dx < width; ++dx) {
    const float* column = weights.column(dx);
    for (int dy = 0; dy < height; ++dy) {
      // The self pair is stored as 0 whatever the table holds, so its weight must not decide.
      if (dx == 0 && dy == 0) continue;
      const float w = column[dy];
      // Negated so that NaN fails too. A weight of 2e36 also fails: it is finite, but 255 times it
      // exceeds the largest float.
      if (!(w >= 0.0f && std::isfinite(SaturatedResponse(w)))) range.usable = false;
      if (w > 0.0f) range.smallest_positive = std::min(range.smallest_positive, w);
    }
  }
  return range;
}

}  // namespace orvex
