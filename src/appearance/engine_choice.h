#pragma once

#include <string>

#include "appearance/distance_table.h"
#include "appearance/visual_appearance.h"

namespace orvex {

// The working-image size, in pixels, from which `auto` takes the spectral engine rather
// than the exact one. Measured on a 2-core machine with bench/spectral_bench (Slope 5,
// Alfa 0.01, photo crops): the two cost about the same from 192 x 192 to 208 x 208 (the
// spectral pass depends on how well its padded size factors), exact being about twice as
// fast at 144 x 144 and spectral 1.6 to 2.3 times as fast at 256 x 256.
inline constexpr long long kSpectralCrossoverPixels = 200LL * 200LL;

// The working-image size from which `auto` takes the grid engine wherever it applies
// (grid_engine.h: Alfa up to about 0.05). Measured with bench/grid_bench (Slope 5, photo
// crops): at Alfa 0.01 grid and exact cost the same near 80 x 80, grid being 1.6 times as
// fast at 96 x 96 and 5 times at 128 x 128; at Alfa 0.05, where its cells are 2 pixels
// and it applies from 160 x 160 on, it is twice as fast as exact there. It beats the
// spectral engine wherever it applies, by 1.4 to 30 times over these sizes.
inline constexpr long long kGridCrossoverPixels = 100LL * 100LL;

// The engine that computes a pass with these facts when `requested` is chosen, decided
// once, before the pass, so that the engine reported is the engine that ran. `auto`
// becomes the engine of the smallest rank whose crossover the pass reaches and which
// takes it (engine_table.h); a named engine stays itself where it takes the pass, and
// otherwise becomes the engine its row names for the passes it refuses.
AppearanceEngine ResolveAppearanceEngine(AppearanceEngine requested, const PassFacts& facts);

// The same for a job's pass of width x height with a usable slope and the weights of
// this Alfa.
AppearanceEngine ResolveAppearanceEngine(AppearanceEngine requested, int width, int height, float alfa);

// The same for a pass of whole levels with a usable slope and these weights.
AppearanceEngine ResolveAppearanceEngine(AppearanceEngine requested, int width, int height,
                                         const DistanceTable& weights);

// The log line that says why the engine asked for does not compute the pass and which
// one does; empty when it computes it, or when `auto` was asked for.
std::string EngineSubstitutionNote(AppearanceEngine requested, AppearanceEngine resolved,
                                   const PassFacts& facts);

}  // namespace orvex
