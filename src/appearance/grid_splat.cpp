#include "appearance/grid_splat.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

namespace orvex {
namespace {

// One pixel column's shares: to the node column on its left (`left` > 0) and the one on
// its right (`right` > 0), each split between the node rows above and below.
template <bool kLeft, bool kRight>
void SplatColumn(const std::uint8_t* values, int height, int cell, float* const* slice_of_level,
                 std::size_t left_column, std::size_t right_offset, const float* left_shares,
                 const float* right_shares) {
  for (int y = 0, j = 0; y < height; ++j) {
    const int end = std::min(height, y + cell);
    const std::size_t node = left_column + static_cast<std::size_t>(j);
    for (int r = 0; y < end; ++y, ++r) {
      float* at = slice_of_level[values[y]] + node;
      if (kLeft) {
        at[0] += left_shares[2 * r];
        at[1] += left_shares[2 * r + 1];
      }
      if (kRight) {
        at[right_offset] += right_shares[2 * r];
        at[right_offset + 1] += right_shares[2 * r + 1];
      }
    }
  }
}

}  // namespace

void SplatNodeColumns(const Plane<std::uint8_t>& channel, const GridGeometry& g, const LevelSlots& slots,
                      float* slices, int first, int end) {
  SplatNodeColumns(channel, g, slots, 0, slots.Count(), slices, slices, first, end);
}

void SplatNodeColumns(const Plane<std::uint8_t>& channel, const GridGeometry& g, const LevelSlots& slots,
                      int first_slot, int end_slot, float* slices, float* discard, int first, int end) {
  const std::size_t node_count = g.NodeCount();
  const std::size_t rows = static_cast<std::size_t>(g.nodes_y);
  for (int s = 0; s < end_slot - first_slot; ++s)
    std::fill(slices + s * node_count + first * rows, slices + s * node_count + end * rows, 0.0f);

  // A level outside the batch lands in `discard`.
  std::array<float*, LevelSlots::kLevels> slice_of_level{};
  slice_of_level.fill(discard);
  for (int level = 0; level < LevelSlots::kLevels; ++level) {
    const int slot = slots.slot_of_level[static_cast<std::size_t>(level)];
    if (slot >= first_slot && slot < end_slot)
      slice_of_level[static_cast<std::size_t>(level)] =
          slices + static_cast<std::size_t>(slot - first_slot) * node_count;
  }
  const int b = g.cell;
  const float step = 1.0f / static_cast<float>(b);
  // The shares of the node rows above and below, for each row within a cell, times the
  // column's share.
  std::vector<float> left_shares(2 * static_cast<std::size_t>(b));
  std::vector<float> right_shares(2 * static_cast<std::size_t>(b));
  const auto split = [&](float share, std::vector<float>& into) {
    for (int r = 0; r < b; ++r) {
      const float fy = static_cast<float>(r) * step;
      into[2 * static_cast<std::size_t>(r)] = share * (1.0f - fy);
      into[2 * static_cast<std::size_t>(r) + 1] = share * fy;
    }
  };

  // Pixel x shares with nodes x / b and x / b + 1: node columns [first, end) hear from
  // pixel columns (first - 1) * b + 1 .. end * b - 1. A share is only written to the
  // task's own node columns.
  const int x_begin = std::max(0, (first - 1) * b + 1);
  const int x_end = std::min(g.width, end * b);
  for (int x = x_begin; x < x_end; ++x) {
    const int i = x / b;
    const float fx = static_cast<float>(x % b) * step;
    const bool left = i >= first;
    const bool right = fx > 0.0f && i + 1 < end;
    split(1.0f - fx, left_shares);
    split(fx, right_shares);
    const std::uint8_t* values = channel.column(x);
    const std::size_t left_column = static_cast<std::size_t>(i) * rows;
    if (left && right)
      SplatColumn<true, true>(values, g.height, b, slice_of_level.data(), left_column, rows,
                              left_shares.data(), right_shares.data());
    else if (left)
      SplatColumn<true, false>(values, g.height, b, slice_of_level.data(), left_column, rows,
                               left_shares.data(), right_shares.data());
    else if (right)
      SplatColumn<false, true>(values, g.height, b, slice_of_level.data(), left_column, rows,
                               left_shares.data(), right_shares.data());
  }
}

}  // namespace orvex
