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

// The same for the slots [first_slot, end_slot) alone, slot s at slices + (s - first_slot)
// * NodeCount: a pass that cannot hold every level's node sums at once splats them in
// batches. The other levels' shares go to `discard`, NodeCount values that every task
// may write at once (each only its own node columns) and that nobody reads.
void SplatNodeColumns(const Plane<std::uint8_t>& channel, const GridGeometry& geometry,
                      const LevelSlots& slots, int first_slot, int end_slot, float* slices, float* discard,
                      int first, int end);

}  // namespace orvex
