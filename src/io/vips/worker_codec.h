#pragma once

#include "io/photo_codec.h"

namespace orvex::vips_codec {

// The photo codec the module hands out: VipsCodec(), but for what its libraries do in
// calls that a stop cannot reach, which the photo worker does in a process of its own
// (photo_worker.h): decoding a HEIF photo and encoding a WebP result.
const PhotoCodec& WorkerCodec();

}  // namespace orvex::vips_codec
