#pragma once

#include <array>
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

// Which levels each channel of the first width x height values holds, and whether every
// value is a whole number 0..255, the only values that have a level; on `threads`
// threads.
struct PictureLevels {
  bool whole_levels = true;
  std::array<LevelSlots, FloatPlaneSet::kChannels> channels;
};
PictureLevels ScanLevels(const FloatPlaneSet& input, int width, int height, int threads);

}  // namespace orvex
