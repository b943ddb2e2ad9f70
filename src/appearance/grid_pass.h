#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "appearance/fftw_api.h"
#include "appearance/grid_convolution.h"
#include "appearance/grid_geometry.h"
#include "appearance/grid_levels.h"
#include "appearance/grid_readings.h"
#include "appearance/grid_weight_sums.h"
#include "appearance/level_tables.h"
#include "planes/plane_set.h"
#include "support/cancellation.h"

namespace orvex {

// Weights whose whole sum, times the largest response, stays below this share of the
// smallest weight sum are left out of the kernel: 6e-5, a thirtieth of the coupling
// error the cell-size rule allows (grid_cell_size.h), which it adds to at most.
inline constexpr double kGridNegligibleShare = 0x1p-14;

// The share of a channel's time each step takes, for pacing the progress lines (measured
// on 12-megapixel photos; the lines themselves do not depend on it). The slice's share is
// that of all the channel's slices together.
inline constexpr double kGridSplatShare = 0.15;
inline constexpr double kGridConvolveShare = 0.55;
inline constexpr double kGridCurvesShare = 0.10;
inline constexpr double kGridSliceShare = 0.20;

// One channel of a pass: its levels and the levels it holds.
struct GridChannel {
  const Plane<std::uint8_t>& values;
  const LevelSlots& slots;
};

// The steps of a grid pass that run once per channel, each spread over the pass's
// threads as tasks of its own kind: the splat and the curves by bands of node columns,
// the convolutions by level, the slice by bands of cells. The node sums of every level
// (the slices), which the curves then replace, and each worker's scratch are allocated
// once and serve every channel.
//
// Each step reports the share of its tasks handed out so far to `progress` (0 .. 1) from
// the calling thread, and returns false, leaving its work unfinished, when cancelled.
class GridPass {
 public:
  // `most_slots`: the most levels any channel holds. `slices`: the node sums of an earlier
  // pass over the same geometry (TakeSlices), used when they hold as many levels.
  GridPass(const GridGeometry& geometry, const GridWeightSums& sums,
           const GridConvolution& convolution, Shape shape, float inverse_slope, int threads,
           int most_slots, const CancellationToken& cancel, FftwBuffer<float> slices = {});

  // One per thread, the first typically the one the convolution was planned on.
  void AddWorkspace(GridConvolution::Workspace&& workspace);
  // The workspaces, for a later pass over the same geometry.
  [[nodiscard]] std::vector<GridConvolution::Workspace> TakeWorkspaces() { return std::move(workspaces_); }
  // The node sums' memory, for the same.
  [[nodiscard]] FftwBuffer<float> TakeSlices() { return std::move(slices_); }

  [[nodiscard]] bool Splat(const GridChannel& channel, const std::function<void(double)>& progress);
  [[nodiscard]] bool Convolve(const GridChannel& channel,
                              const std::function<void(double)>& progress);
  // Every node's response curves, in the place of its convolved sums.
  [[nodiscard]] bool Curves(const GridChannel& channel, const std::function<void(double)>& progress);
  // The channel's appearance off the curves, every pixel column handed to `sink` once
  // it is whole. The curves stay: a channel may be sliced again, and the slice reads
  // nothing of the channel's levels but each column's own, before `sink` has it.
  [[nodiscard]] bool Slice(const GridChannel& channel, const AppearanceColumnSink& sink,
                           const std::function<void(double)>& progress);

  // What one worker's scratch takes at most, in bytes.
  static std::size_t WorkerScratchBytes(const GridGeometry& geometry);

 private:
  struct WorkerScratch {
    std::vector<double> sums;   // the curves' running sums
    std::vector<float> left;    // the curves of two neighbouring node columns
    std::vector<float> right;
    std::vector<float> column;  // a pixel column's appearance
  };

  const GridGeometry& g_;
  const GridWeightSums& sums_;
  const GridConvolution& convolution_;
  Shape shape_;
  float inverse_slope_;
  int threads_;
  const CancellationToken& cancel_;
  FftwBuffer<float> slices_;  // slot s's node sums, then curves, at s * NodeCount()
  std::vector<GridConvolution::Workspace> workspaces_;
  std::vector<WorkerScratch> scratch_;
};

}  // namespace orvex
