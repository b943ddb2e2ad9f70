/*
 * Turns the curves at the node columns on either side of a pixel column into that column's
 * finished values. The constructor works out once where each level's curve starts, so that Column
 * needs one table lookup per pixel before it blends and scales. The geometry and the weight sums
 * are held by reference and must outlive the object.
 */
#include "appearance/grid_slice.h"

#include <algorithm>

namespace orvex {

GridSlice::GridSlice(const GridGeometry& geometry, const LevelSlots& slots, const GridWeightSums& sums)
    : g_(geometry), sums_(sums) {
  const std::size_t rows = static_cast<std::size_t>(geometry.nodes_y);
  for (int level = 0; level < LevelSlots::kLevels; ++level) {
    const int slot = slots.slot_of_level[static_cast<std::size_t>(level)];
    // Levels the channel lacks keep offset 0; Column must therefore be given values of the channel
    // these slots describe.
    if (slot >= 0) curve_of_level_[static_cast<std::size_t>(level)] = static_cast<std::size_t>(slot) * rows;
  }
}

void GridSlice::Column(const std::uint8_t* values, const float* left_curves, const float* right_curves, int x,
                       float* out) const {
  const int b = g_.cell;
  const int height = g_.height;
  const float step = 1.0f / static_cast<float>(b);
  const float fx = static_cast<float>(x % b) * step;
  const float* normalisers = sums_.QuarterColumn(x);
  const int quarter_height = sums_.QuarterHeight();
  const auto pixel = [&](int y, int j, float fy, float normaliser) {
    const std::size_t at = curve_of_level_[static_cast<std::size_t>(values[y])] + static_cast<std::size_t>(j);
    const float near_left = left_curves[at] + fy * (left_curves[at + 1] - left_curves[at]);
    const float near_right = right_curves[at] + fy * (right_curves[at + 1] - right_curves[at]);
    out[y] = (near_left + fx * (near_right - near_left)) * normaliser;
  };
  // The weight sums mirror about the middle row: the top half reads them downwards, the
  // bottom half upwards.
  for (int y = 0, j = 0; y < height; ++j) {
    const int end = std::min(height, y + b);
    const int top_end = std::min(end, quarter_height);
    for (int r = 0; y < top_end; ++y, ++r) pixel(y, j, static_cast<float>(r) * step, normalisers[y]);
    // With height 10, cell 4 and a quarter height of 5, cell 1 covers rows 4 to 7: the loop above
    // takes row 4, then this one resumes at r = 1 and rows 5, 6 and 7 read normalisers 4, 3 and 2.
    for (int r = y - j * b; y < end; ++y, ++r) pixel(y, j, static_cast<float>(r) * step, normalisers[height - 1 - y]);
  }
}

}  // namespace orvex
