#pragma once

#include "io/picture.h"

namespace orvex {

// `picture` reduced `factor` times in each direction: every output pixel is the rounded
// mean of a factor x factor block, and a block cut by the right or bottom edge is the
// mean of the pixels it has, so the output is ceil(width / factor) x ceil(height /
// factor). A preview's fitted view needs a few screen pixels per source pixel at most;
// averaging rather than picking one pixel of each block keeps noise and fine patterns
// from turning into coarse speckle. `factor` >= 1. Throws std::bad_alloc.
Picture ReducePicture(const Picture& picture, int factor);

// The smallest whole factor that makes width x height fit within max_width x max_height
// (1 when it fits already; bounds below 1 count as 1).
int ReductionFactor(int width, int height, int max_width, int max_height);

}  // namespace orvex
