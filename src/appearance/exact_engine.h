#pragma once

#include <cstddef>

#include "appearance/visual_appearance.h"

namespace orvex {

// The pass with the reference engine's results bit for bit, computed pixel by pixel: for
// every pixel, its partners' contributions and weights are summed in float in the order
// the pair loop adds them (increasing column-major order of the partner), each level
// value recomputed to the table's float instead of looked up. Vectorised across the
// pixels of a column for whole-number inputs (a scalar path takes any other input),
// parallel across `context.threads` threads (0: every core), with the reference's
// progress lines. O(N^2) time, O(N) working memory.
[[nodiscard]] bool ComputeVisualAppearanceExact(const FloatPlaneSet& input, FloatPlaneSet& output,
                                                int width, int height, Shape shape,
                                                float inverse_slope, const DistanceTable& weights,
                                                const PassContext& context);

// The most working memory a pass holds besides its input and output: the weights
// mirrored by row offset and, for Slope, their level factors and the input in double.
std::size_t ExactWorkingBytes(int width, int height, Shape shape);

}  // namespace orvex
