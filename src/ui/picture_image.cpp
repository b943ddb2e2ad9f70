/*
 * Copies a decoded picture row by row into a Qt image, turning its three-byte blue, green, red
 * pixels into opaque 32-bit ones.
 */
#include "ui/picture_image.h"

namespace orvex::ui {

QImage ImageOfPicture(const Picture& picture) {
  QImage image(picture.width(), picture.height(), QImage::Format_RGB32);
  if (image.isNull()) return image;
  for (int y = 0; y < picture.height(); ++y) {
    const std::uint8_t* in = picture.row(y);
    auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < picture.width(); ++x) out[x] = qRgb(in[3 * x + 2], in[3 * x + 1], in[3 * x]);
  }
  return image;
}

}  // namespace orvex::ui
