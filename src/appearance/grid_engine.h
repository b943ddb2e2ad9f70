#pragma once

#include <cstddef>
#include <optional>

#include "appearance/visual_appearance.h"

namespace orvex {

// The cell size the grid engine computes a width x height pass with these weights:
// GridCellSize (grid_cell_size.h) for the Alfa the table was made with. Nothing when no
// cell size keeps the pass within a level of the exact one, or the weights are not
// usable (negative or not finite), and the pass goes to the spectral engine.
std::optional<int> GridCellForWeights(const DistanceTable& weights, int width, int height);

// The same for the table FillDistanceTable makes for this Alfa, without making it.
std::optional<int> GridCellForAlfa(int width, int height, float alfa);

// The pass on a coarse grid (see the steps in grid_splat.h, grid_convolution.h,
// grid_curves.h and grid_slice.h): partners grouped by level as in the spectral engine,
// but their positions spread onto nodes `cell` pixels apart, the level sums convolved
// with the weights there, turned into response curves per node and read back per pixel
// at its own level; each pixel divided by its exact weight sum. O(levels * N / cell^2 *
// log) for the convolutions and O(N) for the rest, against the spectral engine's
// O(levels * N log N). Its error is second order in cell * Alfa; grid_cell_size.cpp
// argues the cell size that keeps every channel within one level of the exact result.
//
// The progress lines of the other engines; cancellation seen between steps and between
// chunks within them; `context.threads` threads (0: every core). Passes it does not apply
// to (GridCellForWeights empty) go to the spectral engine, and inputs that are not whole
// numbers 0..255 through it to the exact one.
[[nodiscard]] bool ComputeVisualAppearanceGrid(const FloatPlaneSet& input, FloatPlaneSet& output,
                                               int width, int height, Shape shape,
                                               float inverse_slope, const DistanceTable& weights,
                                               const PassContext& context);

// Wall-clock seconds of each step of one grid pass, summed over the channels.
struct GridStepSeconds {
  double setup = 0;  // levels, weight sums, plans and the kernel's spectrum
  double splat = 0;
  double convolve = 0;
  double curves_and_slice = 0;
};

// The pass at a given cell size, whatever GridCellForWeights says: for studying the
// cell-size rule and for benchmarks. `steps`, when given, receives the step times.
[[nodiscard]] bool ComputeVisualAppearanceGridWithCell(const FloatPlaneSet& input,
                                                       FloatPlaneSet& output, int width, int height,
                                                       Shape shape, float inverse_slope,
                                                       const DistanceTable& weights,
                                                       const PassContext& context, int cell,
                                                       GridStepSeconds* steps = nullptr);

// The most working memory the engine holds during one pass of a width x height image of
// weights with this Alfa on `threads` threads (0: every core), in bytes, with every level
// present in every channel; what the spectral engine holds when the pass goes there.
std::size_t GridWorkingBytes(int width, int height, Shape shape, float inverse_slope, float alfa,
                             int threads);

}  // namespace orvex
