#pragma once

#include <array>

#include "subsample/sample_grid.h"

namespace orvex {

// The tone curve of one block, prepared once for all the pixels that look it up: the
// distinct input levels among the cells of its plus neighbourhood inside the grid, in
// increasing order, each with the output level of the first cell visited at that level;
// anchored at (0, 0) below and (255, 255) above, with the slope of every segment.
//
// For exact levels (kExactLevelLimit) this gives the mapped level of the extended-
// precision definition bit for bit, with float and double arithmetic:
// - differences of levels are whole numbers below 2^24, exact in float, so comparing
//   levels is comparing the differences to the pixel level;
// - a slope is a quotient of two such floats, and a quotient rounded first to 64 bits
//   and then to float equals the quotient rounded once (64 >= 2 * 24 + 2);
// - (v - s) * slope + o is exact in double: with the slope's exponent e (|e| <= 14),
//   the sum spans bits e - 23 up to max(e + 15, 13) + 1, at most 51 bits. It is exact in
//   extended precision too, so both round the same value to float once.
struct ToneCurve {
  static constexpr int kMaxCells = 5;
  static constexpr float kTopLevel = 255.0f;
  // Tables of eight, so that one vector of eight lanes holds a whole table.
  static constexpr int kTableSize = 8;

  // Point 0 is the anchor (0, 0), points 1..cells the cells, point cells + 1 the anchor
  // (255, 255). Segment i runs from point i to point i + 1.
  alignas(32) std::array<float, kTableSize> inputs{};
  alignas(32) std::array<float, kTableSize> outputs{};
  alignas(32) std::array<float, kTableSize> slopes{};
  // Cell levels for counting those at or below a pixel level; unused ones are +inf.
  std::array<float, kMaxCells> bounds{};
  int cells = 0;
  // Levels strictly between these two lie less than 255 from every cell, so that there
  // an anchor only stands in for a missing cell, never for a far one.
  float near_lower = 0;
  float near_upper = 0;
};

// The curve of block (bx, by), which may lie outside the grid: only the cells of its plus
// neighbourhood inside the grid count. No cell at all gives the identity.
ToneCurve PrepareToneCurve(const SampleGrid& grid, int bx, int by);

// 1 when the two points share their input level (both at 255, or both at 0 for a pixel
// below 0), otherwise the slope between them rounded to float.
inline float SlopeBetween(float lower_input, float lower_output, float upper_input,
                          float upper_output) {
  if (upper_input == lower_input) return 1.0f;
  return (upper_output - lower_output) / (upper_input - lower_input);
}

// `level` through the curve of block (bx, by) as the definition finds it, the five cells
// searched and every step in extended precision; for levels or samples that are not
// exact levels, which no job produces.
float ExtendedMappedLevel(const SampleGrid& grid, int bx, int by, float level);

// `level`, an exact level, through `curve`.
inline float MapThroughCurve(const ToneCurve& curve, float level) {
  int i = 0;
  for (int j = 0; j < ToneCurve::kMaxCells; ++j) i += curve.bounds[j] <= level;
  float lower_input = curve.inputs[i];
  float lower_output = curve.outputs[i];
  float slope = curve.slopes[i];
  // A cell a full 255 or more away is never taken and the anchor stands in its place,
  // which only a pixel at 0 or 255 with a cell at the other end meets in a job.
  const bool lower_far = i > 0 && level - lower_input >= ToneCurve::kTopLevel;
  const bool upper_far = i < curve.cells && curve.inputs[i + 1] - level >= ToneCurve::kTopLevel;
  if (lower_far || upper_far) [[unlikely]] {
    if (lower_far) lower_input = lower_output = 0.0f;
    const float upper_input = upper_far ? ToneCurve::kTopLevel : curve.inputs[i + 1];
    const float upper_output = upper_far ? ToneCurve::kTopLevel : curve.outputs[i + 1];
    slope = SlopeBetween(lower_input, lower_output, upper_input, upper_output);
  }
  return static_cast<float>(static_cast<double>(level - lower_input) * slope + lower_output);
}

}  // namespace orvex
