#pragma once

#include <array>

#include "planes/plane_set.h"
#include "support/cancellation.h"

namespace orvex {

// A block's position relative to another block of the small grid, in blocks.
struct BlockOffset {
  int column;
  int row;
};

// The plus neighbourhood of a block in visiting order: the block itself, next row, next
// column, previous row, previous column. Among cells of equal input level the first
// visited supplies the output level.
inline constexpr std::array<BlockOffset, 5> NeighbourOffsets{
    {{0, 0}, {0, 1}, {1, 0}, {0, -1}, {-1, 0}}};

// The three blocks whose curves a pixel blends, as indices into NeighbourOffsets in
// blending order (own, horizontal neighbour, vertical neighbour). Row 2 * (ox > h) +
// (oy > h), with (ox, oy) the pixel's offsets in its block and h = factor / 2: the
// centre column and row look back.
inline constexpr std::array<std::array<int, 3>, 4> QuadrantBlocks{
    {{0, 4, 3}, {0, 4, 1}, {0, 2, 3}, {0, 2, 1}}};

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
// Columns are rebuilt in parallel on `threads` worker threads (0: one per core). Returns
// false when cancelled; `output` is then partly rebuilt (untouched when cancelled before
// the call).
[[nodiscard]] bool RebuildFullResolution(int factor, const FloatPlaneSet& original,
                                  const FloatPlaneSet& block_means, IntPlaneSet& output,
                                  int full_width, int full_height, int threads,
                                  const CancellationToken& cancel);

}  // namespace orvex
