#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "appearance/grid_readings.h"
#include "appearance/visual_appearance.h"
#include "appearance/weight_source.h"

namespace orvex {

// The cell size the grid engine computes a width x height pass with these weights:
// GridCellSize (grid_cell_size.h) for the Alfa the table was made with. Nothing when no
// cell size keeps the pass within a level of the exact one.
std::optional<int> GridCellForWeights(const DistanceTable& weights, int width, int height);

// The same for the table FillDistanceTable makes for this Alfa, without making it, and
// for a pass with these facts.
std::optional<int> GridCellForAlfa(int width, int height, float alfa);
std::optional<int> GridCellFor(const PassFacts& facts);

// Why the grid engine does not take a pass, or empty where it does: it takes the passes
// the spectral engine takes (SpectralRefusal) that some cell keeps within a level. The
// others are the spectral engine's (engine_table.h).
std::string GridRefusal(const PassFacts& facts);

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
// chunks within them; `context.threads` threads (0: every core). A pass it does not take
// (GridRefusal) throws std::logic_error.
[[nodiscard]] bool ComputeVisualAppearanceGrid(const FloatPlaneSet& input, FloatPlaneSet& output,
                                               int width, int height, Shape shape,
                                               float inverse_slope, const DistanceTable& weights,
                                               const PassContext& context);

// Wall-clock seconds of each step of one grid pass, summed over the channels.
struct GridStepSeconds {
  double setup = 0;  // levels, weight sums, plans and the kernel's spectrum
  double splat = 0;
  double convolve = 0;
  double curves = 0;
  double slice = 0;  // every slice, with what its sinks do
};

// The pass at a given cell size, whatever GridCellForWeights says: for studying the
// cell-size rule and for benchmarks. `steps`, when given, receives the step times. A pass
// of values that are not whole levels, unusable weights or slope throws std::logic_error.
[[nodiscard]] bool ComputeVisualAppearanceGridWithCell(const FloatPlaneSet& input,
                                                       FloatPlaneSet& output, int width, int height,
                                                       Shape shape, float inverse_slope,
                                                       const DistanceTable& weights,
                                                       const PassContext& context, int cell,
                                                       GridStepSeconds* steps = nullptr);

// A grid pass over a picture's levels (the first width x height of each channel) with
// the weights of `weights`, at a cell of `cell` pixels.
struct GridRun {
  const LevelPlaneSet& levels;
  int width;
  int height;
  Shape shape;
  float inverse_slope;
  const WeightSource& weights;
  int cell;
};

// What a grid pass leaves for the next one over a picture of the same size with the
// formula's weights for the same Alfa (the photos of one run): the weight sums; for the
// same cell and reach the node geometry, the convolution (its plans and the kernel's
// spectrum) and each worker's transform workspace; and the memory of every level's node
// sums. Made again for every 12-megapixel photo they took about a sixth of its pass, much
// of it the system zero-filling fresh pages. A pass of another size, Alfa, cell or reach,
// or with a table of weights, makes what differs anew. One pass at a time.
class GridPassKeep {
 public:
  GridPassKeep();
  ~GridPassKeep();
  GridPassKeep(const GridPassKeep&) = delete;
  GridPassKeep& operator=(const GridPassKeep&) = delete;

  // Lets everything go.
  void Clear();
  bool Empty() const;

  struct Parts;  // as grid_engine.cpp knows them
  Parts& parts() { return *parts_; }

 private:
  std::unique_ptr<Parts> parts_;
};

// The grid pass channel by channel: once channel c's curves are made, its appearance is
// sliced readings.count times, slice r handing every column of the first width x height
// values to readings.sink(c, r), which is asked for once slice r - 1 is whole. A slice
// reads a pixel column's levels before its sink has the column and reads no other
// column's, and nothing reads channel c's levels after its last slice: that slice's sink
// may write levels of its own into the column it is handed. The progress lines and the
// cancellation of the other engines; false when cancelled. A pass it does not take
// throws std::logic_error. With `keep`, what an earlier pass kept there serves, and what
// this one makes is kept. The results are the same either way.
[[nodiscard]] bool RunGridPass(const GridRun& run, const GridReadings& readings, const PassContext& context,
                               GridStepSeconds* steps = nullptr, GridPassKeep* keep = nullptr);

// The most working memory the engine holds during one pass of a width x height image of
// weights with this Alfa on `threads` threads (0: every core), in bytes, with every level
// present in every channel; 0 for a pass it does not take.
std::size_t GridWorkingBytes(int width, int height, Shape shape, float inverse_slope, float alfa,
                             int threads);
std::size_t GridWorkingBytesFor(const PassFacts& facts, int threads);

// The same without the levels a pass over planes of floats makes: what RunGridPass holds
// besides the levels and what its sinks hold.
std::size_t GridPassBytes(const PassFacts& facts, int threads);

}  // namespace orvex
