#pragma once

#include <array>
#include <optional>
#include <vector>

#include "planes/plane_set.h"

namespace orvex {

// The levels one channel holds, and where each level's node sums are kept: slot s holds
// the s-th smallest level present. Slots keep the convolutions and the response curves to
// the levels that occur.
struct LevelSlots {
  static constexpr int kLevels = 256;
  std::array<int, kLevels> slot_of_level{};  // -1 for a level the channel does not hold
  std::vector<int> levels;                   // increasing

  int Count() const { return static_cast<int>(levels.size()); }
};

using ChannelLevels = std::array<LevelSlots, LevelPlaneSet::kChannels>;

// Which levels each channel of the first width x height values holds, on `threads`
// threads.
ChannelLevels ScanLevels(const LevelPlaneSet& levels, int width, int height, int threads);

// The first width x height values of `input` as levels, or nothing when one of them is
// not a whole number 0..255, the only values that have a level.
std::optional<LevelPlaneSet> WholeLevels(const FloatPlaneSet& input, int width, int height, int threads);

}  // namespace orvex
