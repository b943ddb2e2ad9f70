/*
 * Copies pixels between a picture's interleaved rows and separate channel planes, whose dimensions
 * must cover the area copied.
 */
#include "planes/transfer.h"

namespace orvex {

void Carica(const Picture& picture, FloatPlaneSet& planes) {
  for (int y = 0; y < picture.height(); ++y) {
    const std::uint8_t* bytes = picture.row(y);
    for (int x = 0; x < picture.width(); ++x, bytes += 3) {
      planes.at(0, x, y) = static_cast<float>(bytes[0]);
      planes.at(1, x, y) = static_cast<float>(bytes[1]);
      planes.at(2, x, y) = static_cast<float>(bytes[2]);
    }
  }
}

void Salva(Picture& picture, const IntPlaneSet& planes, int width, int height) {
  for (int x = 0; x < width; ++x) {
    for (int y = 0; y < height; ++y) {
      // Levels must stay within 0..255, or they carry into the next channel: blue 1, green 2, red
      // 3 pack to 66051.
      const std::int32_t colour =
          planes.at(2, x, y) + 256 * planes.at(1, x, y) + 65536 * planes.at(0, x, y);
      picture.SetPixel(x, y, colour);
    }
  }
}

}  // namespace orvex
