#pragma once

#include "planes/picture.h"
#include "planes/plane_set.h"

namespace orvex {

// Both transfers run on `threads` worker threads (0: one per core), bands of rows apart.

// Copies every pixel of `picture` into `planes` (at least as large as the picture):
// byte 0 of a pixel to channel 0 (blue), byte 1 to green, byte 2 to red, exactly.
void Carica(const Picture& picture, FloatPlaneSet& planes, int threads = 1);

// Writes the first `width` x `height` values of `planes` into `picture`. The values must
// already lie in 0..255: they are packed as a colour reference without clamping.
void Salva(Picture& picture, const IntPlaneSet& planes, int width, int height, int threads = 1);

}  // namespace orvex
