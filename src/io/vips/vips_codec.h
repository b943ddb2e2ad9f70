#pragma once

#include "io/photo_codec.h"

namespace orvex::vips_codec {

// The photo codec through libvips, all of it in this process: what the module's codec
// (worker_codec.h) does in this process and the photo worker in its own, and what the
// fuzz target links directly (a worker's crash would end no fuzzing run).
const PhotoCodec& VipsCodec();

}  // namespace orvex::vips_codec
