#pragma once

#include <cstdint>
#include <limits>

#include "planes/plane_set.h"

namespace orvex {

// The difference of two input values as the pass takes it: formed in double and
// truncated toward zero, as a magnitude and a sign (0 for a difference below 1). A
// magnitude beyond 64 bits (NaN, infinities, huge values) reads as the largest one, which
// every level count saturates at.
struct TruncatedDifference {
  std::int64_t magnitude;
  int sign;
};

inline TruncatedDifference TruncateDifference(float a, float b) {
  const double d = static_cast<double>(a) - static_cast<double>(b);
  const double size = d < 0 ? -d : d;
  if (!(size < 9.0e18)) return {std::numeric_limits<std::int64_t>::max(), d > 0 ? 1 : -1};
  // The conversion truncates, as std::trunc would, without a library call per channel.
  const auto m = static_cast<std::int64_t>(size);
  return {m, m == 0 ? 0 : (d > 0 ? 1 : -1)};
}

// What the engines need to know of an input's values to choose how to compute a pass.
struct InputRange {
  // Every value a whole number of magnitude at most 2^23, whose differences are exact in
  // float and their own truncation.
  bool whole_numbers = true;
  // Every value a whole level 0..255, as loaded and block-averaged pictures hold.
  bool whole_levels = true;
  // The largest truncated difference between two values of one channel.
  std::int64_t largest_difference = 0;
};

InputRange ScanInput(const FloatPlaneSet& input, int width, int height);

}  // namespace orvex
