#include "appearance/level_tables.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvex {

std::int64_t LevelCount(Shape shape, float inverse_slope) {
  if (shape == Shape::Sign) return 1;
  // 255 * x is exact in double (8 + 24 significant bits).
  const double top = std::trunc(255.0 * static_cast<double>(inverse_slope));
  // A slope so small that the count leaves 64 bits puts every reachable level below it.
  if (!(top < 9.0e18)) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(top) + 1;
}

double ResponseRatio(Shape shape, float inverse_slope) {
  if (shape == Shape::Sign) return 1.0;
  // The response m / x grows with the difference m up to the level count, where it
  // saturates at 255.
  const auto reach = static_cast<double>(std::min<std::int64_t>(LevelCount(shape, inverse_slope), 255));
  return std::max(255.0, reach / static_cast<double>(inverse_slope)) / 255.0;
}

}  // namespace orvex
