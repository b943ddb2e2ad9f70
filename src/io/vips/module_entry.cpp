// The one symbol orvex-photo-codec.so exports; everything else in it is hidden.
#include "io/vips/worker_codec.h"

extern "C" __attribute__((visibility("default"))) const orvex::PhotoCodec* orvex_photo_codec(int interface) {
  return interface == orvex::kPhotoCodecInterface ? &orvex::vips_codec::WorkerCodec() : nullptr;
}
