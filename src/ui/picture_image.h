#pragma once

#include <QImage>

#include "io/picture.h"

namespace orvex::ui {

// `picture` as an image the window can paint: 32-bit RGB, the format the raster painter
// draws without converting it on every paint. Returns a null image when the memory
// cannot be had.
QImage ImageOfPicture(const Picture& picture);

}  // namespace orvex::ui
