#pragma once

#include "planes/plane_set.h"

namespace orvex::testing {

// The rebuild pixel by pixel, every intermediate in extended precision, exactly as it was
// first written: the oracle that the fast rebuild must match bit for bit. Same contract
// as RebuildFullResolution, single-threaded, not cancellable.
void FullResolutionRebuildOracle(int factor, const FloatPlaneSet& original,
                          const FloatPlaneSet& block_means, IntPlaneSet& output, int full_width,
                          int full_height);

}  // namespace orvex::testing
