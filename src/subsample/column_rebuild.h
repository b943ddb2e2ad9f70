#pragma once

#include <cstdint>

#include "subsample/offset_blend.h"
#include "subsample/sample_grid.h"
#include "subsample/tone_curve.h"

namespace orvex {

// One column of one channel to rebuild, and everything its pixels read.
struct ColumnRebuildJob {
  const float* levels;  // the column of the loaded picture
  std::int32_t* out;    // the same column of the output
  const SampleGrid* grid;
  std::int64_t factor;
  std::int64_t half;  // offset of a block's centre
  std::int64_t height;
  std::int64_t block_rows;  // partial ones included
  std::int64_t bx;          // the column's block column
  std::int64_t ox;          // its offset in the block
  // Curves of the column's block column and of the one beside it on the column's side of
  // the centre (unused with factor 1), block row by at index by + 1, for rows -1 ..
  // block_rows.
  const ToneCurve* own;
  const ToneCurve* beside;
  // For every row offset: its blend, and its estimate weights and margin scale one
  // after the other, padded with zeros to a multiple of kBlendPadding. A block's centre
  // has the weights 1, 0, 0 and no margin: its own mapped level alone.
  const OffsetBlend* blends;
  const double* weights[3];
  const double* margin_scales;
  // EqualLevelOutputs of row offset 0, the others following; or null.
  const std::int32_t* equal_level_outputs;
};

inline constexpr int kBlendPadding = 8;

// Rebuilds the column, vectorised across its rows on the best SIMD target the CPU offers
// when the blocks are tall enough to fill the vectors, pixel by pixel otherwise.
void RebuildColumn(const ColumnRebuildJob& job);

// Pixel by pixel.
void RebuildColumnScalar(const ColumnRebuildJob& job);

// The output level of the pixel at row offset oy of block row by, exact for any level.
std::int32_t RebuildPixel(const ColumnRebuildJob& job, std::int64_t by, std::int64_t oy);

// The SIMD target RebuildColumn dispatches to on this CPU ("AVX3", "AVX2", ...).
const char* ColumnRebuildTarget();

}  // namespace orvex
