#pragma once

#include <optional>

#include "io/byte_source.h"

namespace orvex {

// A PNG's pixels a metre across and down, as its pHYs chunk states them. libvips takes
// them over, but gives a PNG without the chunk a density of its own making, and says of
// neither which it is; this tells.
struct PngDensity {
  double x_pixels_per_metre = 0;
  double y_pixels_per_metre = 0;
};

// The density of the PNG file `png` when its pHYs chunk gives one in pixels a metre;
// none when the chunk is missing, states a shape only (its unit unknown), or the chunks
// before the pixel data do not hold together. Reads the chunks' headers only.
std::optional<PngDensity> ReadPngDensity(const ByteSource& png);

}  // namespace orvex
