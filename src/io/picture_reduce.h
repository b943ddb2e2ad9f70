#pragma once

#include "io/picture.h"
#include "planes/plane_set.h"

namespace orvex {

// `picture` reduced `factor` times in each direction: every output pixel is the rounded
// mean of a factor x factor block, and a block cut by the right or bottom edge is the
// mean of the pixels it has, so the output is ceil(width / factor) x ceil(height /
// factor). A preview's fitted view needs a few screen pixels per source pixel at most;
// averaging rather than picking one pixel of each block keeps noise and fine patterns
// from turning into coarse speckle. `factor` >= 1. Throws std::bad_alloc.
Picture ReducePicture(const Picture& picture, int factor);

// Channel `channel` of a picture held as planes, reduced as ReducePicture reduces it,
// into that channel of `reduced` (of ReducePicture's size for the plane's), on `threads`
// threads (0: every core).
void ReduceChannel(const Plane<std::uint8_t>& plane, int factor, int channel, Picture& reduced, int threads = 1);

// The smallest whole factor that makes width x height fit within max_width x max_height
// (1 when it fits already; bounds below 1 count as 1).
int ReductionFactor(int width, int height, int max_width, int max_height);

}  // namespace orvex
