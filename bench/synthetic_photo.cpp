/*
 * Stretches a small picture to a requested size and roughens it, then turns float planes into a
 * bitmap file. EnlargedPhoto maps each output position back into the source, blends the four
 * surrounding samples and adds a hash of x, y and channel, so the same arguments give the same
 * picture. SaveAsBitmap interleaves the planes into byte rows and hands them to SavePicture.
 */
#include "synthetic_photo.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "io/picture.h"
#include "io/picture_file.h"

namespace orvex::bench {
namespace {

// A hash of the position, spread over -3..3.
int Grain(int x, int y, int c) {
  // Unsigned products wrap instead of overflowing, so large coordinates are well defined here.
  std::uint32_t h = static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u ^
                    static_cast<std::uint32_t>(c) * 83492791u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return static_cast<int>(h % 7) - 3;
}

}  // namespace

FloatPlaneSet EnlargedPhoto(const FloatPlaneSet& photo, int width, int height) {
  FloatPlaneSet out(width, height);
  // Corners map to corners, and max avoids dividing by zero for a single output column. From 5
  // columns to 9 the step is 0.5, so x = 3 falls at 1.5, halfway between source columns 1 and 2.
  const double sx = static_cast<double>(photo.width() - 1) / std::max(1, width - 1);
  const double sy = static_cast<double>(photo.height() - 1) / std::max(1, height - 1);
  for (int c = 0; c < FloatPlaneSet::kChannels; ++c)
    for (int x = 0; x < width; ++x) {
      const double fx = x * sx;
      // The blend also reads column x0 + 1. At the right edge fx reaches width - 1, so x0 is held
      // one lower and tx becomes 1.
      const int x0 = std::min(static_cast<int>(fx), photo.width() - 2);
      const double tx = fx - x0;
      for (int y = 0; y < height; ++y) {
        const double fy = y * sy;
        const int y0 = std::min(static_cast<int>(fy), photo.height() - 2);
        const double ty = fy - y0;
        const double v = (1 - tx) * ((1 - ty) * photo.at(c, x0, y0) + ty * photo.at(c, x0, y0 + 1)) +
                         tx * ((1 - ty) * photo.at(c, x0 + 1, y0) + ty * photo.at(c, x0 + 1, y0 + 1));
        // Rounding comes before the grain, so levels stay whole; the clamp catches sums such as
        // 254 + 3.
        out.at(c, x, y) = static_cast<float>(std::clamp(static_cast<int>(std::lround(v)) + Grain(x, y, c), 0, 255));
      }
    }
  return out;
}

void SaveAsBitmap(const FloatPlaneSet& planes, const std::string& file_name) {
  Picture picture(planes.width(), planes.height());
  for (int y = 0; y < planes.height(); ++y) {
    // The cast below neither rounds nor clamps, so the planes must already hold values within
    // 0..255.
    std::uint8_t* row = picture.row(y);
    for (int x = 0; x < planes.width(); ++x)
      for (int c = 0; c < FloatPlaneSet::kChannels; ++c)
        row[3 * x + c] = static_cast<std::uint8_t>(planes.at(c, x, y));
  }
  SavePicture(picture, file_name);
}

}  // namespace orvex::bench
