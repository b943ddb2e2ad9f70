#pragma once

#include <string>

#include "planes/plane_set.h"

namespace orvex::bench {

// A photo-like picture of any size from a small photograph: the photograph enlarged
// bilinearly, plus a deterministic grain of up to +-3 levels, as a camera's noise would
// give, so that the levels of a channel are as many and as mixed as in a real large
// photo. Whole numbers 0..255.
FloatPlaneSet EnlargedPhoto(const FloatPlaneSet& photo, int width, int height);

// Writes `planes` as a 24-bit bitmap; throws orvex::Error naming the file.
void SaveAsBitmap(const FloatPlaneSet& planes, const std::string& file_name);

}  // namespace orvex::bench
