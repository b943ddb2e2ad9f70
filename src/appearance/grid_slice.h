#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "appearance/grid_geometry.h"
#include "appearance/grid_levels.h"
#include "appearance/grid_weight_sums.h"

namespace orvex {

// The last step of a grid pass for one channel: every pixel of a column, which lies in
// the cell between two node columns, reads the curves of its cell's four nodes at its
// own level, interpolates them bilinearly with the weights it was spread with and
// divides that by 255 times its weight sum.
class GridSlice {
 public:
  GridSlice(const GridGeometry& geometry, const LevelSlots& slots, const GridWeightSums& sums);

  // Pixel column x, whose levels are `values`, between the node columns whose curves
  // are `left_curves` and `right_curves` (slot s of node row j at s * nodes_y + j): its
  // appearance to out[0 .. height).
  void Column(const std::uint8_t* values, const float* left_curves, const float* right_curves, int x,
              float* out) const;

 private:
  const GridGeometry& g_;
  const GridWeightSums& sums_;
  std::array<std::size_t, LevelSlots::kLevels> curve_of_level_{};
};

}  // namespace orvex
