#pragma once

#include "appearance/grid_geometry.h"
#include "appearance/grid_levels.h"
#include "appearance/grid_weight_sums.h"
#include "planes/plane_set.h"

namespace orvex {

// The last step of a grid pass for one channel: every pixel of columns [x_begin, x_end),
// all in the cells between node columns i and i + 1, reads the curves of its cell's
// four nodes at its own level, interpolates them bilinearly with the weights it was
// spread with and writes that to `out`, divided by 255 times its weight sum. The curves of
// a node column hold slot s of node row j at s * nodes_y + j.
void SlicePixelColumns(const Plane<std::uint8_t>& channel, const GridGeometry& geometry,
                       const LevelSlots& slots, const float* left_curves, const float* right_curves,
                       const GridWeightSums& sums, Plane<float>& out, int x_begin, int x_end);

}  // namespace orvex
