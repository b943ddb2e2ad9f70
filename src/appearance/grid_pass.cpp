#include "appearance/grid_pass.h"

#include <algorithm>

#include "appearance/grid_curves.h"
#include "appearance/grid_slice.h"
#include "appearance/grid_splat.h"
#include "support/index_size.h"
#include "support/parallel_tasks.h"

namespace orvex {
namespace {

// Node columns spread per splat task; cells sliced per task (the curves of the node
// column two tasks share are computed by both: an eighth more).
constexpr int kSplatColumnsPerTask = 8;
constexpr int kCellsPerSliceTask = 8;

}  // namespace

GridPass::GridPass(const GridGeometry& geometry, const GridWeightSums& sums,
                   const GridConvolution& convolution, Shape shape, float inverse_slope,
                   int threads, int most_slots, const CancellationToken& cancel, FftwBuffer<float> slices)
    : g_(geometry),
      sums_(sums),
      convolution_(convolution),
      shape_(shape),
      inverse_slope_(inverse_slope),
      threads_(threads),
      cancel_(cancel),
      slices_(2 * slices.complex_count() >= Size(most_slots) * geometry.NodeCount()
                  ? std::move(slices)
                  : FftwBuffer<float>::ForReals(Size(most_slots) * geometry.NodeCount())),
      scratch_(Size(threads)) {
  workspaces_.reserve(Size(threads));
}

void GridPass::AddWorkspace(GridConvolution::Workspace&& workspace) {
  workspaces_.push_back(std::move(workspace));
}

bool GridPass::Splat(const GridChannel& channel, const std::function<void(double)>& progress) {
  const int tasks = (g_.nodes_x + kSplatColumnsPerTask - 1) / kSplatColumnsPerTask;
  return RunTasks(
      tasks, threads_,
      [&](int task, int) {
        if (cancel_.IsCancelled()) return false;
        const int first = task * kSplatColumnsPerTask;
        SplatNodeColumns(channel.values, g_, channel.slots, slices_.real(), first,
                         std::min(g_.nodes_x, first + kSplatColumnsPerTask));
        return true;
      },
      [&](int started) { progress(static_cast<double>(started) / tasks); });
}

bool GridPass::Convolve(const GridChannel& channel, const std::function<void(double)>& progress) {
  const int tasks = channel.slots.Count();
  return RunTasks(
      tasks, threads_,
      [&](int slot, int worker) {
        return convolution_.Convolve(slices_.real() + Size(slot) * g_.NodeCount(),
                                     workspaces_[Size(worker)], cancel_);
      },
      [&](int started) { progress(static_cast<double>(started) / tasks); });
}

bool GridPass::CurvesAndSlice(const GridChannel& channel,
                              const std::function<void(double)>& progress) {
  const int cells = g_.nodes_x - 1;
  const int tasks = (cells + kCellsPerSliceTask - 1) / kCellsPerSliceTask;
  const ResponseCurves curves(shape_, inverse_slope_, channel.slots);
  const std::size_t column_size = Size(channel.slots.Count()) * Size(g_.nodes_y);
  return RunTasks(
      tasks, threads_,
      [&](int task, int worker) {
        if (cancel_.IsCancelled()) return false;
        // The curves of two neighbouring node columns at a time; the first column of a
        // task is also the last of the one before.
        WorkerScratch& scratch = scratch_[Size(worker)];
        scratch.left.resize(column_size);
        scratch.right.resize(column_size);
        scratch.sums.resize(curves.ScratchSize());
        const auto compute = [&](int i, std::vector<float>& into) {
          curves.ComputeColumn(slices_.real() + Size(i) * Size(g_.nodes_y), g_.NodeCount(),
                               g_.nodes_y, into.data(), Size(g_.nodes_y), scratch.sums.data());
        };
        const int first = task * kCellsPerSliceTask;
        const int last = std::min(cells, first + kCellsPerSliceTask);
        compute(first, scratch.left);
        for (int i = first; i < last; ++i) {
          compute(i + 1, scratch.right);
          SlicePixelColumns(channel.values, g_, channel.slots, scratch.left.data(),
                            scratch.right.data(), sums_, channel.out, i * g_.cell,
                            std::min(g_.width, (i + 1) * g_.cell));
          std::swap(scratch.left, scratch.right);
        }
        return true;
      },
      [&](int started) { progress(static_cast<double>(started) / tasks); });
}

std::size_t GridPass::WorkerScratchBytes(const GridGeometry& geometry) {
  return 2 * Size(geometry.nodes_y) * Size(LevelSlots::kLevels) * sizeof(float) +
         ResponseCurves::kScratchBytes;
}

}  // namespace orvex
