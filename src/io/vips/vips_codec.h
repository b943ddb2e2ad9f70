#pragma once

#include "io/photo_codec.h"

namespace orvex::vips_codec {

// The photo codec through libvips: what the module hands out, and what the fuzz target
// links directly.
const PhotoCodec& VipsCodec();

}  // namespace orvex::vips_codec
