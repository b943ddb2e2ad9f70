#include "appearance/grid_slice.h"

#include <algorithm>
#include <array>

namespace orvex {

void SlicePixelColumns(const Plane<std::uint8_t>& channel, const GridGeometry& g, const LevelSlots& slots,
                       const float* left_curves, const float* right_curves,
                       const GridWeightSums& sums, Plane<float>& out, int x_begin, int x_end) {
  const int b = g.cell;
  const float step = 1.0f / static_cast<float>(b);
  const std::size_t rows = static_cast<std::size_t>(g.nodes_y);
  std::array<std::size_t, LevelSlots::kLevels> curve_of_level{};
  for (int level = 0; level < LevelSlots::kLevels; ++level) {
    const int slot = slots.slot_of_level[static_cast<std::size_t>(level)];
    if (slot >= 0)
      curve_of_level[static_cast<std::size_t>(level)] = static_cast<std::size_t>(slot) * rows;
  }
  const int quarter_height = sums.QuarterHeight();
  for (int x = x_begin; x < x_end; ++x) {
    const float fx = static_cast<float>(x % b) * step;
    const std::uint8_t* values = channel.column(x);
    const float* normalisers = sums.QuarterColumn(x);
    float* result = out.column(x);
    const auto pixel = [&](int y, int j, float fy, float normaliser) {
      const std::size_t at =
          curve_of_level[static_cast<std::size_t>(values[y])] + static_cast<std::size_t>(j);
      const float near_left = left_curves[at] + fy * (left_curves[at + 1] - left_curves[at]);
      const float near_right = right_curves[at] + fy * (right_curves[at + 1] - right_curves[at]);
      result[y] = (near_left + fx * (near_right - near_left)) * normaliser;
    };
    // The weight sums mirror about the middle row: the top half reads them downwards,
    // the bottom half upwards.
    for (int y = 0, j = 0; y < g.height; ++j) {
      const int end = std::min(g.height, y + b);
      const int top_end = std::min(end, quarter_height);
      for (int r = 0; y < top_end; ++y, ++r)
        pixel(y, j, static_cast<float>(r) * step, normalisers[y]);
      for (int r = y - j * b; y < end; ++y, ++r)
        pixel(y, j, static_cast<float>(r) * step, normalisers[g.height - 1 - y]);
    }
  }
}

}  // namespace orvex
