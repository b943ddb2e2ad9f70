#pragma once

#include <cstdint>

#include "planes/plane_set.h"
#include "scaling/mean_gray.h"
#include "support/cancellation.h"

namespace orvex {

// Dynamic tone reproduction scaling: appearance values (about -2..2) to output levels, on
// `threads` threads (0: every core), the levels the same whatever their number.
enum class Scaling : std::int32_t { Linear = 0, WPGW = 1 };

// A level t to 0..255: truncate, go up only when the fraction exceeds one half (halves
// round down), then clamp.
std::int32_t RoundOutputLevel(float t);

// Per channel, maps the span from the channel minimum (or zero, when no value lies below
// a tiny positive start value) to its maximum linearly onto -0.5..255.5. Writes the first
// width x height values of `output`.
void ScaleLinear(const FloatPlaneSet& appearance, IntPlaneSet& output, int width, int height, int threads = 1);

// White point and gray world: per channel the maximum goes to 255 and zero to the
// channel's mean gray, with one gain on both sides of zero.
void ScaleWhitePointGrayWorld(const FloatPlaneSet& appearance, const MeanGray& mean_gray, IntPlaneSet& output,
                              int width, int height, int threads = 1);

// One channel by either rule, into levels (`mean_gray` is WP+GW's for the channel): the
// same levels as the two above give that channel. Channels are scaled apart, so a pass
// may hand over each channel as it is done. A stop through `cancel` ends it within a
// column, the levels then of no use.
void ScaleChannel(Scaling scaling, const Plane<float>& appearance, float mean_gray, Plane<std::uint8_t>& output,
                  int width, int height, int threads = 1, const CancellationToken* cancel = nullptr);

}  // namespace orvex
