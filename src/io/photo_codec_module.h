#pragma once

#include "io/photo_codec.h"

namespace orvex {

// The photo codec of the module orvex-photo-codec.so, loaded on the first call and kept
// for the life of the process. The module is looked for beside the file this code was
// loaded from, the running program or the shared object that links it (the Python
// module): the build tree puts a copy beside each, the Python package a link. Then where
// `cmake --install` puts it, ORVEX_PHOTO_CODEC_DIR relative to that folder. Never on a
// search path, so that neither the working directory nor the environment chooses the
// code that reads the photos. Throws orvex::Error whose message is why the module cannot
// be had.
const PhotoCodec& PhotoCodecModule();

}  // namespace orvex
