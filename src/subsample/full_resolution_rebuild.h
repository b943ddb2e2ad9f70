#pragma once

#include "planes/plane_set.h"
#include "support/cancellation.h"
#include "support/work_progress.h"

namespace orvex {

// Rebuilds the full-resolution result of a sub-sampled job. On entry the small grid
// (floor(full_width / factor) x floor(full_height / factor) cells at the top left) of
// `block_means` holds the block means and that of `output` their scaled levels 0..255;
// `original` holds the loaded picture (whole-number levels 0..255) at full size.
//
// Each cell pairs an input level with an output level; a block's five-cell plus
// neighbourhood, anchored at (0, 0) and (255, 255), is its piecewise-linear tone curve.
// A pixel's level goes through the curves of its own block and of the two neighbour
// blocks on its side of the block centre, and the three mapped levels are blended by
// inverse distance to the block centres, clamped to 0..255 and truncated. An empty small
// grid makes every curve the identity. The results are those of the definition in
// extended precision, bit for bit, whatever the number of threads.
//
// Columns are rebuilt in parallel on `threads` worker threads (0: one per core), and the
// share of them handed out goes to `progress` from the calling thread. Returns false when
// cancelled; `output` is then partly rebuilt (untouched when cancelled before the call).
[[nodiscard]] bool RebuildFullResolution(int factor, const FloatPlaneSet& original,
                                  const FloatPlaneSet& block_means, IntPlaneSet& output,
                                  int full_width, int full_height, int threads,
                                  const CancellationToken& cancel,
                                  WorkProgress* progress = nullptr);

// The same for a picture held as levels: the small grid's scaled levels come in a plane
// set of their own and the output is written as levels, to the same values. `output` may
// be `original`: each column is read whole before it is written.
[[nodiscard]] bool RebuildFullResolution(int factor, const LevelPlaneSet& original,
                                         const FloatPlaneSet& block_means, const IntPlaneSet& small_levels,
                                         LevelPlaneSet& output, int full_width, int full_height, int threads,
                                         const CancellationToken& cancel, WorkProgress* progress = nullptr);

}  // namespace orvex
