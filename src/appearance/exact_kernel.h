#pragma once

#include <cstdint>

#include "appearance/distance_table.h"
#include "appearance/exact_levels.h"
#include "appearance/level_tables.h"
#include "appearance/mirrored_weights.h"
#include "planes/plane_set.h"
#include "support/cancellation.h"

namespace orvex {

// What every block of the exact pass reads; shared by all threads, each of which writes
// only its own block's pixels of `output`.
struct ExactPass {
  const FloatPlaneSet& input;
  FloatPlaneSet& output;
  int width;
  int height;
  Shape shape;
  float inverse_slope;
  std::int64_t level_count;
  LevelFormula level_formula;  // Slope on the whole-number path only
  const DistanceTable& table;
  const MirroredWeights& weights;
  const CancellationToken& cancel;
  // The input's values in double, for the whole-number kernel's Slope loop; else null.
  const PlaneSet<double>* input_as_double = nullptr;
};

// Rows first_row .. first_row + row_count - 1 of one column.
struct PixelBlock {
  int column;
  int first_row;
  int row_count;
};

// Rows of one task; also the padding the mirrored weights need beyond the last row.
inline constexpr int kExactBlockRows = 64;

// For each pixel of the block: the pair loop's float sums over every partner in
// increasing column-major order, then the normalisation, written to `output`. Returns
// false as soon as it sees the cancellation (checked before every partner column).
//
// The whole-number kernel requires: every input value a whole number of magnitude at
// most 2^23 (differences are then exact in float and their own truncation), usable
// weights (ScanWeights), an inverse slope that is finite and above 0 for Slope, and for
// Slope the level factors of `level_formula` in `weights` and `input_as_double`. It is vectorised across the
// block's pixels on the best SIMD target the CPU offers.
[[nodiscard]] bool SumBlockWholeNumbers(const ExactPass& pass, PixelBlock block);

// Any input and weights: scalar, each pair with the pair loop's own arithmetic.
[[nodiscard]] bool SumBlockAnyValues(const ExactPass& pass, PixelBlock block);

// The SIMD target SumBlockWholeNumbers dispatches to on this CPU ("AVX3", "AVX2", ...).
const char* WholeNumberKernelTarget();

}  // namespace orvex
