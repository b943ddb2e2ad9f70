#pragma once

#include <cstdint>
#include <limits>

namespace orvex {

// How a difference between two pixels becomes a response: by its sign alone, or linearly
// with a slope up to saturation.
enum class Shape : std::int32_t { Sign = 0, Slope = 1 };

// Whether a pass can take the slope as a slope: always for Sign; for Slope an inverse
// slope that is positive and finite (the engines that regroup sums by level need it).
inline bool SlopeUsable(Shape shape, float inverse_slope) {
  return shape == Shape::Sign || (inverse_slope > 0.0f && inverse_slope < std::numeric_limits<float>::infinity());
}

// The largest response a difference of two levels 0..255 reaches, over the saturated 255:
// 1 for Sign; for Slope max(255, min(L, 255) / x) / 255. It scales how much of the
// weights an engine may leave out.
double ResponseRatio(Shape shape, float inverse_slope);

// L: 1 for Sign; trunc(255 * x) + 1 for Slope, x the inverse slope (> 0). 64 bits wide
// because a tiny slope gives a level count beyond 32 bits.
std::int64_t LevelCount(Shape shape, float inverse_slope);

// Level 0: the saturated response 255 * w, which is also the weight unit of the
// normalisation.
inline float SaturatedResponse(float weight) {
  return static_cast<float>(255.0 * static_cast<double>(weight));
}

// The response stored for level k >= 1: 255 * w for Sign, (k * w) / x for Slope, the
// product formed first (exactly, in double) and the quotient rounded to float.
inline float LevelResponse(Shape shape, std::int64_t level, float weight, float inverse_slope) {
  if (shape == Shape::Sign) return SaturatedResponse(weight);
  return static_cast<float>((static_cast<double>(level) * static_cast<double>(weight)) /
                            static_cast<double>(inverse_slope));
}

}  // namespace orvex
