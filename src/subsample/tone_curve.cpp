/*
 * Maps a pixel level through the samples around a block, in two ways that agree for exact levels.
 * PrepareToneCurve sorts the samples into a table of segments that MapThroughCurve then searches
 * per pixel; ExtendedMappedLevel builds no table and looks for the two enclosing samples afresh on
 * each call.
 */
#include "subsample/tone_curve.h"

#include <algorithm>
#include <limits>

#include "subsample/block_neighbours.h"

namespace orvex {

ToneCurve PrepareToneCurve(const SampleGrid& grid, int bx, int by) {
  std::array<float, ToneCurve::kMaxCells> inputs{};
  std::array<float, ToneCurve::kMaxCells> outputs{};
  int cells = 0;
  for (const Neighbour neighbour : kPlusNeighbourhood) {
    const BlockOffset offset = OffsetOf(neighbour);
    const int x = bx + offset.column;
    const int y = by + offset.row;
    if (!grid.Contains(x, y)) continue;
    const float input = grid.input(x, y);
    // The first cell visited at a level wins, as the strict comparisons in ExtendedMappedLevel
    // also have it.
    if (std::find(inputs.begin(), inputs.begin() + cells, input) != inputs.begin() + cells)
      continue;
    inputs[cells] = input;
    outputs[cells] = grid.output(x, y);
    ++cells;
  }
  // Insertion sort: at most five distinct levels.
  for (int i = 1; i < cells; ++i)
    for (int j = i; j > 0 && inputs[j - 1] > inputs[j]; --j) {
      std::swap(inputs[j - 1], inputs[j]);
      std::swap(outputs[j - 1], outputs[j]);
    }

  ToneCurve curve;
  curve.cells = cells;
  // Unused bounds at infinity are never counted for a finite level, so the segment index stays
  // within 0..cells.
  curve.bounds.fill(std::numeric_limits<float>::infinity());
  std::copy_n(inputs.begin(), cells, curve.bounds.begin());
  curve.inputs[0] = curve.outputs[0] = 0.0f;
  std::copy_n(inputs.begin(), cells, curve.inputs.begin() + 1);
  std::copy_n(outputs.begin(), cells, curve.outputs.begin() + 1);
  curve.inputs[cells + 1] = curve.outputs[cells + 1] = ToneCurve::kTopLevel;
  // With no cells the one segment runs from (0, 0) to (255, 255) with slope 1, the identity.
  for (int i = 0; i <= cells; ++i)
    curve.slopes[i] =
        SlopeBetween(curve.inputs[i], curve.outputs[i], curve.inputs[i + 1], curve.outputs[i + 1]);
  const float infinity = std::numeric_limits<float>::infinity();
  // Cells at 10 and 250 give -5 and 265, so every level in 0..255 is near.
  curve.near_lower = cells > 0 ? inputs[cells - 1] - ToneCurve::kTopLevel : -infinity;
  curve.near_upper = cells > 0 ? inputs[0] + ToneCurve::kTopLevel : infinity;
  return curve;
}

float ExtendedMappedLevel(const SampleGrid& grid, int bx, int by, float level) {
  using Extended = long double;
  constexpr float kTop = ToneCurve::kTopLevel;
  // The bounds start at +-255 and are compared strictly, so a cell a full 255 away is
  // never taken and the anchor stands in its place.
  Extended upper_bound = kTop;
  Extended lower_bound = -kTop;
  float upper_input = kTop, upper_output = kTop;
  float lower_input = 0.0f, lower_output = 0.0f;
  for (const Neighbour neighbour : kPlusNeighbourhood) {
    const BlockOffset offset = OffsetOf(neighbour);
    const int x = bx + offset.column;
    const int y = by + offset.row;
    if (!grid.Contains(x, y)) continue;
    const float input = grid.input(x, y);
    const Extended difference = static_cast<Extended>(input) - level;
    // A cell equal to the level counts as the lower point, so the level maps to exactly that
    // cell's output.
    if (difference > 0) {
      if (difference < upper_bound) {
        upper_bound = difference;
        upper_input = input;
        upper_output = grid.output(x, y);
      }
    } else if (difference > lower_bound) {
      lower_bound = difference;
      lower_input = input;
      lower_output = grid.output(x, y);
    }
  }
  // The slope is rounded to float before it is used. Level 100 between (50, 60) and (150, 180) has
  // slope 1.2 and maps to 120.
  const float slope =
      upper_input == lower_input
          ? 1.0f
          : static_cast<float>((static_cast<Extended>(upper_output) - lower_output) /
                               (static_cast<Extended>(upper_input) - lower_input));
  return static_cast<float>((static_cast<Extended>(level) - lower_input) * slope + lower_output);
}

}  // namespace orvex
