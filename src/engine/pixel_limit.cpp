/*
 * Words a pixel count for messages, and turns away a picture whose count is above the limit.
 */
#include "engine/pixel_limit.h"

#include <cstdio>

namespace orvex {

std::string PixelCountText(std::int64_t pixels) {
  if (pixels < 1'000'000) return std::to_string(pixels);
  char text[48];
  // Ten significant digits without trailing zeros: 1'234'567 reads "1.234567 million".
  std::snprintf(text, sizeof text, "%.10g million", static_cast<double>(pixels) / 1e6);
  return text;
}

void RequirePixelLimit(const std::string& file_name, int width, int height, const PixelLimit& limit) {
  // Widened before multiplying, as 65536 x 65536 overflows a 32-bit int.
  const std::int64_t pixels = static_cast<std::int64_t>(width) * height;
  // A count equal to the limit passes.
  if (!limit.most || pixels <= *limit.most) return;
  throw PixelLimitExceeded("Cannot process \"" + file_name + "\": it is " + std::to_string(width) + " x " +
                           std::to_string(height) + " pixels, " + PixelCountText(pixels) +
                           " in all, more than the limit of " + PixelCountText(*limit.most) + ". Give " +
                           limit.control.raise + " to raise the limit, or " + limit.control.lift + " to lift it.");
}

}  // namespace orvex
