#pragma once

#include "io/photo_codec.h"

namespace orvex {

// The photo codec of the module orvex-photo-codec.so, loaded on the first call and kept
// for the life of the process. The module is looked for beside the running program (the
// build tree puts a copy beside each program) and then where `cmake --install` puts it,
// ORVEX_PHOTO_CODEC_DIR relative to the program's folder: never on a search path, so
// that neither the working directory nor the environment chooses the code that reads
// the photos. Throws orvex::Error whose message is why the module cannot be had.
const PhotoCodec& PhotoCodecModule();

}  // namespace orvex
