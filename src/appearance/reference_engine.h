#pragma once

#include <cstddef>

#include "appearance/visual_appearance.h"

namespace orvex {

// The pair loop exactly as the pass is defined: each unordered pair once, float32 level
// tables of (L + 1) planes, float32 sums in the pair order. Single-threaded and
// O(N^2) time with O(L * N) memory: the oracle the faster engines are tested against.
[[nodiscard]] bool ComputeVisualAppearanceReference(const FloatPlaneSet& input,
                                                    FloatPlaneSet& output, int width, int height,
                                                    Shape shape, float inverse_slope,
                                                    const DistanceTable& weights,
                                                    const PassContext& context);

// The working memory of a pass, besides its input and output: the weight sums and a table
// per level up to the largest difference 0..255 can give.
std::size_t ReferenceWorkingBytes(int width, int height, Shape shape, float inverse_slope);

}  // namespace orvex
