#pragma once

#include "appearance/grid_geometry.h"
#include "appearance/grid_levels.h"
#include "planes/plane_set.h"

namespace orvex {

// The first step of a grid pass for one channel: every pixel spreads its unit mass over
// the four nodes of its cell with bilinear weights, into the slice of its own level. The
// shares sum to 1 and their mean position is the pixel's own, so the partner mass the
// later steps move around stays where it was to first order.
//
// Writes node columns [first, end) of every slot's slice (slot s at slices + s *
// NodeCount, node (i, j) at i * nodes_y + j), zeroing them first; it reads only the
// pixel columns that have a share there, so that tasks with disjoint node columns can run
// side by side.
void SplatNodeColumns(const Plane<std::uint8_t>& channel, const GridGeometry& geometry,
                      const LevelSlots& slots, float* slices, int first, int end);

}  // namespace orvex
