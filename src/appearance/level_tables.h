#pragma once

#include <cstdint>

namespace orvex {

// How a difference between two pixels becomes a response: by its sign alone, or linearly
// with a slope up to saturation.
enum class Shape : std::int32_t { Sign = 0, Slope = 1 };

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
