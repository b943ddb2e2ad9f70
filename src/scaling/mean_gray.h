#pragma once

#include <array>

#include "planes/plane_set.h"

namespace orvex {

// The level to which WP+GW maps an appearance of zero, per channel (0 blue, 1 green,
// 2 red).
using MeanGray = std::array<float, 3>;

inline constexpr MeanGray kDefaultMeanGray{127.5f, 127.5f, 127.5f};

// Each channel's mean level over the first width x height values of `input` (whole
// numbers 0..255): the truncated running sum in 64 bits, divided by the pixel count in
// integer division. A picture without pixels keeps the default gray.
MeanGray ChannelMeanGray(const FloatPlaneSet& input, int width, int height);
MeanGray ChannelMeanGray(const LevelPlaneSet& input, int width, int height);

}  // namespace orvex
