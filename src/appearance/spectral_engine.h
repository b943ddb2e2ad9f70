#pragma once

#include <cstddef>
#include <string>

#include "appearance/spectral_geometry.h"
#include "appearance/visual_appearance.h"

namespace orvex {

// Why the spectral engine does not take a pass, or empty where it does: it takes every
// non-empty pass of whole levels 0..255 (what loaded and block-averaged planes hold),
// weights that are finite and not negative, and for Slope a positive finite inverse
// slope. The passes it does not take are the exact engine's (engine_table.h).
std::string SpectralRefusal(const PassFacts& facts);

enum class SpectralPrecision { Single, Double };

// The pass with each pixel's sum regrouped by its partners' levels: for every level l of
// a channel, the weighted count of partners at l is the convolution of the level's
// indicator image with the weights, done with FFTs (linear, not circular), and each pixel
// adds the response of its own level against l times that count. The weight sums come
// exactly from cumulative sums of the table. O(levels * N log N) per channel instead of
// O(N^2); equal to the other engines up to rounding: the transforms' (Single: about 1e-7
// of the largest appearance at photo sizes), plus weights beyond a reach that Alfa makes
// negligible (they move no appearance by more than 1e-8).
//
// One convolution per thread at a time (`context.threads`, 0: every core); the progress
// lines of the other engines, for the share of the convolutions under way; cancellation
// seen within a millisecond or so once the convolutions run. A pass it does not take
// (SpectralRefusal) throws std::logic_error.
[[nodiscard]] bool ComputeVisualAppearanceSpectral(
    const FloatPlaneSet& input, FloatPlaneSet& output, int width, int height, Shape shape,
    float inverse_slope, const DistanceTable& weights, const PassContext& context,
    SpectralPrecision precision = SpectralPrecision::Single);

// The arrays the engine would use for this pass: the reach of the weights it keeps and
// the padded size of its transforms.
SpectralGeometry SpectralGeometryFor(const DistanceTable& weights, int width, int height,
                                     Shape shape, float inverse_slope);

// The most working memory the engine holds during one pass of a width x height image on
// `threads` threads (0: every core), in bytes, assuming the weights reach across the
// whole image (Alfa 0).
std::size_t SpectralWorkingBytes(int width, int height, int threads);

}  // namespace orvex
