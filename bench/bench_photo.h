#pragma once

#include <string>

#include "planes/plane_set.h"

namespace orvex::bench {

// A size x size working image cut from the middle of a photograph: the largest centred
// square of a multiple of `size` pixels, block-averaged down to `size` (integer means,
// truncated, so the values stay whole numbers 0..255 as in a run). Empty planes when the
// photograph is smaller than `size`.
FloatPlaneSet SquareFromPhoto(const FloatPlaneSet& photo, int size);

// Loads a bitmap into float planes; throws orvex::Error naming the file.
FloatPlaneSet LoadPhoto(const std::string& file_name);

}  // namespace orvex::bench
