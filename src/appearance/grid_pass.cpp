/*
 * Runs the steps of a grid pass for one channel at a time over one shared buffer, in which each
 * slot owns NodeCount() consecutive floats. A channel goes through Splat, Convolve, Curves and
 * then Slice, in that order: Convolve and Curves work in place, so each step needs the one before
 * it finished, while Slice only reads the buffer and can be repeated until the next channel is
 * splatted. Workers share the buffer but keep to their own task's slot or node columns, and hold
 * their temporary values in a workspace and scratch picked by worker index.
 */
#include "appearance/grid_pass.h"

#include <algorithm>

#include "appearance/grid_curves.h"
#include "appearance/grid_slice.h"
#include "appearance/grid_splat.h"
#include "support/index_size.h"
#include "support/parallel_tasks.h"

namespace orvex {
namespace {

// Node columns spread or turned into curves per task, and cells sliced per task.
constexpr int kSplatColumnsPerTask = 8;
constexpr int kCurveColumnsPerTask = 8;
constexpr int kCellsPerSliceTask = 8;

}  // namespace

// The geometry, weight sums, convolution and cancellation token are held by reference and must
// outlive the pass. A complex element holds two floats, so a handed-in buffer offers twice its
// complex count: 200 slots of 1000 nodes need 100000 complex elements. A smaller buffer is
// replaced by a new one.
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

// Convolve picks a workspace by worker index, so one per thread has to be added before it runs.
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
        // A task is one whole slot, so the transforms of different levels never overlap in the
        // buffer.
        return convolution_.Convolve(slices_.real() + Size(slot) * g_.NodeCount(),
                                     workspaces_[Size(worker)], cancel_);
      },
      [&](int started) { progress(static_cast<double>(started) / tasks); });
}

bool GridPass::Curves(const GridChannel& channel, const std::function<void(double)>& progress) {
  const int tasks = (g_.nodes_x + kCurveColumnsPerTask - 1) / kCurveColumnsPerTask;
  const ResponseCurves curves(shape_, inverse_slope_, channel.slots);
  return RunTasks(
      tasks, threads_,
      [&](int task, int worker) {
        if (cancel_.IsCancelled()) return false;
        std::vector<double>& sums = scratch_[Size(worker)].sums;
        sums.resize(curves.ScratchSize());
        const int first = task * kCurveColumnsPerTask;
        for (int i = first; i < std::min(g_.nodes_x, first + kCurveColumnsPerTask); ++i) {
          // Node column i in slot 0. The stride of NodeCount() leads from there to the same column
          // in each later slot, and passing the same pointer and stride as output puts the curves
          // where the sums were.
          float* column = slices_.real() + Size(i) * Size(g_.nodes_y);
          curves.ComputeColumn(column, g_.NodeCount(), g_.nodes_y, column, g_.NodeCount(), sums.data());
        }
        return true;
      },
      [&](int started) { progress(static_cast<double>(started) / tasks); });
}

bool GridPass::Slice(const GridChannel& channel, const AppearanceColumnSink& sink,
                     const std::function<void(double)>& progress) {
  // Cell i lies between node columns i and i + 1, so there is one cell fewer than node columns. A
  // width of 100 with cells of 8 pixels has 14 node columns and 13 cells.
  const int cells = g_.nodes_x - 1;
  const int tasks = (cells + kCellsPerSliceTask - 1) / kCellsPerSliceTask;
  const std::size_t rows = Size(g_.nodes_y);
  const std::size_t column_size = Size(channel.slots.Count()) * rows;
  const GridSlice slice(g_, channel.slots, sums_);
  return RunTasks(
      tasks, threads_,
      [&](int task, int worker) {
        if (cancel_.IsCancelled()) return false;
        WorkerScratch& scratch = scratch_[Size(worker)];
        scratch.left.resize(column_size);
        scratch.right.resize(column_size);
        scratch.column.resize(Size(g_.height));
        // A node column's curves, slot after slot, gathered from the slices. Sliced where
        // they lie, a column's slots are as many streams of memory, too many for the
        // prefetchers: at 12 megapixels the slice took 1.8 times as long as from a
        // gathered copy, and the gathering costs less than half the difference.
        const auto gather = [&](int i, std::vector<float>& into) {
          for (int s = 0; s < channel.slots.Count(); ++s) {
            const float* from = slices_.real() + Size(s) * g_.NodeCount() + Size(i) * rows;
            std::copy_n(from, rows, into.data() + Size(s) * rows);
          }
        };
        const int first = task * kCellsPerSliceTask;
        const int last = std::min(cells, first + kCellsPerSliceTask);
        // Only a task's first cell gathers its left side; later cells inherit it from the swap
        // below.
        gather(first, scratch.left);
        for (int i = first; i < last; ++i) {
          gather(i + 1, scratch.right);
          // The last cell may reach past the picture: with a width of 100 and cells of 8, it
          // starts at column 96 and stops after 99.
          for (int x = i * g_.cell; x < std::min(g_.width, (i + 1) * g_.cell); ++x) {
            slice.Column(channel.values.column(x), scratch.left.data(), scratch.right.data(), x, scratch.column.data());
            // Called after the column's levels have been read, since the sink may overwrite them.
            // The scratch column is reused for the next x, so its values last only for this call.
            sink(x, scratch.column);
          }
          // The right node column becomes the next cell's left without copying; the old left
          // buffer is overwritten by the next gather.
          std::swap(scratch.left, scratch.right);
        }
        return true;
      },
      [&](int started) { progress(static_cast<double>(started) / tasks); });
}

// An upper bound that counts all 256 levels as present: with 100 nodes to a column, the two
// gathered columns take 204800 bytes, to which the running sums and one pixel column are added.
std::size_t GridPass::WorkerScratchBytes(const GridGeometry& geometry) {
  return 2 * Size(geometry.nodes_y) * Size(LevelSlots::kLevels) * sizeof(float) + ResponseCurves::kScratchBytes +
         Size(geometry.height) * sizeof(float);
}

}  // namespace orvex
