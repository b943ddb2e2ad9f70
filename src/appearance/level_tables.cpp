#include "appearance/level_tables.h"

#include <cmath>

namespace orvex {

std::int64_t LevelCount(Shape shape, float inverse_slope) {
  if (shape == Shape::Sign) return 1;
  // 255 * x is exact in double (8 + 24 significant bits).
  return static_cast<std::int64_t>(std::trunc(255.0 * static_cast<double>(inverse_slope))) + 1;
}

}  // namespace orvex
