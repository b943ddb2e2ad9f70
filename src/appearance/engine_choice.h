#pragma once

#include "appearance/visual_appearance.h"

namespace orvex {

// The working-image size, in pixels, from which `auto` takes the spectral engine rather
// than the exact one. Measured on a 2-core machine with bench/spectral_bench (Slope 5,
// Alfa 0.01, photo crops): the two cost about the same from 192 x 192 to 208 x 208 (the
// spectral pass depends on how well its padded size factors), exact being about twice as
// fast at 144 x 144 and spectral 1.6 to 2.3 times as fast at 256 x 256.
inline constexpr long long kSpectralCrossoverPixels = 200LL * 200LL;

// The engine that computes a pass of width x height pixels when `requested` is chosen:
// `auto` becomes `exact` or `spectral` by size; any other engine stays itself. (The
// spectral engine itself hands inputs that are not whole numbers to the exact one.)
AppearanceEngine ResolveAppearanceEngine(AppearanceEngine requested, int width, int height);

}  // namespace orvex
