#pragma once

#include "io/picture.h"
#include "planes/plane_set.h"
#include "support/cancellation.h"

namespace orvex {

// Both transfers run on `threads` worker threads (0: one per core), bands of rows apart.
// A transfer of a large picture takes a second or more: given `cancel`, it stops within
// milliseconds of its cancellation, the planes or the picture left part-filled.

// Copies every pixel of `picture` into `planes` (at least as large as the picture):
// byte 0 of a pixel to channel 0 (blue), byte 1 to green, byte 2 to red, exactly.
void CopyPictureToPlanes(const Picture& picture, FloatPlaneSet& planes, int threads = 1,
                         const CancellationToken* cancel = nullptr);
void CopyPictureToPlanes(const Picture& picture, LevelPlaneSet& planes, int threads = 1,
                         const CancellationToken* cancel = nullptr);

// Writes the first `width` x `height` values of `planes` into `picture` (at least that
// large). The values must already lie in 0..255: they are packed as a colour reference
// (red + 256 * green + 65536 * blue) without clamping.
void CopyPlanesToPicture(const IntPlaneSet& planes, int width, int height, Picture& picture,
                         int threads = 1, const CancellationToken* cancel = nullptr);
void CopyPlanesToPicture(const LevelPlaneSet& planes, int width, int height, Picture& picture,
                         int threads = 1, const CancellationToken* cancel = nullptr);

}  // namespace orvex
