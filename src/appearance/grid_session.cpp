/*
 * Runs grid passes over one picture and reuses, from pass to pass, whatever the changed settings
 * leave valid. Pass first calls Prepare, which finds or builds the weight sums and the stage for
 * the settings, then takes the channels in turn. A kept pass convolves a channel's level sums
 * once, stores them in the stage, and computes curves and pixels from them; a pass without keeping
 * lends the stage's workspaces to a GridPass. A stage does not record its Alfa, so it is valid
 * only beside the current weights_ and is dropped with them. Nothing here locks this shared state,
 * so a session takes one pass at a time.
 */
#include "appearance/grid_session.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>

#include "appearance/grid_cell_size.h"
#include "appearance/grid_convolution.h"
#include "appearance/grid_curves.h"
#include "appearance/grid_geometry.h"
#include "appearance/grid_kernel.h"
#include "appearance/grid_pass.h"
#include "appearance/grid_slice.h"
#include "appearance/grid_splat.h"
#include "appearance/grid_weight_sums.h"
#include "appearance/half_floats.h"
#include "appearance/progress_lines.h"
#include "appearance/weight_source.h"
#include "support/index_size.h"
#include "support/parallel_tasks.h"
#include "support/uninitialized_buffer.h"

namespace orvex {
namespace {

// The float node sums splatted and convolved at a time: a batch of levels.
constexpr std::size_t kBatchBytes = std::size_t{48} << 20;

// The reach of the kept convolutions allows responses this much larger than the
// saturated one, so that a change of slope keeps them (the ratio passes 4 only above a
// slope of about 1000); a steeper slope makes them again.
constexpr double kKeptResponseRatio = 4.0;

constexpr int kSplatColumnsPerTask = 8;
// A slice task computes the curves of both its outer node columns itself, so 8 cells cost 9
// columns of curves.
constexpr int kCellsPerSliceTask = 8;

std::logic_error NotTaken(const char* why) {
  return std::logic_error(std::string("the grid engine was given a pass it does not take: ") + why);
}

}  // namespace

// The weight sums of one Alfa, which every cell shares.
struct GridSession::Weights {
  float alfa = 0.0f;
  std::optional<GridWeightSums> sums;
};

// What a pass needs for one Alfa and cell.
struct GridSession::Stage {
  int cell = 0;
  double ratio = 0.0;  // the largest response ratio its reach allows
  GridGeometry geometry;
  std::optional<GridConvolution> convolution;  // none when no channel holds two levels
  std::vector<GridConvolution::Workspace> workspaces;
  // Each channel's convolved node sums, slot s's at s * NodeCount(); empty until a kept
  // pass has made them whole.
  std::array<UninitializedBuffer<std::uint16_t>, LevelPlaneSet::kChannels> convolved;
};

GridSession::GridSession(LevelPlaneSet levels, int threads)
    : levels_(std::move(levels)), threads_(ThreadsFor(threads)) {
  slots_ = ScanLevels(levels_, levels_.width(), levels_.height(), threads_);
}

// Defined here because Weights and Stage, which the members own through unique_ptr, are complete
// types only in this file.
GridSession::~GridSession() = default;

bool GridSession::Kept(const Settings& settings) const {
  if (!weights_ || weights_->alfa != settings.alfa) return false;
  const double ratio = ResponseRatio(settings.shape, settings.inverse_slope);
  for (const auto& stage : stages_)
    if (stage->cell == settings.cell && stage->ratio >= ratio) {
      // A channel of a single level is never convolved, so its empty buffer does not count against
      // the stage.
      for (int c = 0; c < LevelPlaneSet::kChannels; ++c)
        if (slots_[Size(c)].Count() > 1 && stage->convolved[Size(c)].empty()) return false;
      return true;
    }
  return false;
}

GridSession::Stage* GridSession::Prepare(const Settings& settings, const CancellationToken& cancel) {
  const int width = this->width();
  const int height = this->height();
  if (width <= 0 || height <= 0 || (width == 1 && height == 1) || settings.cell < 1) throw NotTaken("no grid fits it");
  if (!SlopeUsable(settings.shape, settings.inverse_slope))
    throw NotTaken("its inverse slope is not a positive number");
  const WeightSource weights(settings.alfa);
  if (!weights_ || weights_->alfa != settings.alfa) {
    // Another Alfa: nothing made for the last one serves.
    stages_.clear();
    // Freed before the new sums are made, so that the two are never held at once; if the making is
    // then cancelled or refused, weights_ stays null and the next pass starts afresh.
    weights_.reset();
    auto made = std::make_unique<Weights>();
    made->alfa = settings.alfa;
    made->sums.emplace(weights, width, height, threads_, &cancel);
    if (!made->sums->Complete()) return nullptr;
    if (!made->sums->Usable()) throw NotTaken("a distance weight is negative or not finite");
    weights_ = std::move(made);
  }
  if (cancel.IsCancelled()) return nullptr;
  const double ratio = ResponseRatio(settings.shape, settings.inverse_slope);
  for (auto it = stages_.begin(); it != stages_.end(); ++it)
    if ((*it)->cell == settings.cell && (*it)->ratio >= ratio) {
      // Moves the stage found to the back, as the most recently used: from [A, B], finding A gives
      // [B, A]. Only the pointers move, so the stage itself stays at its address.
      std::rotate(it, it + 1, stages_.end());
      return stages_.back().get();
    }

  auto stage = std::make_unique<Stage>();
  stage->cell = settings.cell;
  // A ratio of 1.5 is raised to 4 here, so the stage also serves a later slope whose ratio is 3; a
  // ratio of 6 stays 6.
  stage->ratio = std::max(ratio, kKeptResponseRatio);
  const GridWeightSums& sums = *weights_->sums;
  // The larger the responses may grow, the less weight may be left out: dividing the allowance by
  // the ratio can only lengthen the reach.
  const int reach = sums.ReachLeavingOut(kGridNegligibleShare * sums.SmallestSum() / stage->ratio);
  stage->geometry = MakeGridGeometry(width, height, settings.cell, reach, reach);
  const bool any_pairs =
      std::any_of(slots_.begin(), slots_.end(), [](const LevelSlots& slots) { return slots.Count() > 1; });
  if (any_pairs) {
    const double alfa = AlfaOfNearestWeight(weights.Nearest(width, height));
    // Building the convolution needs a workspace; it is then kept as the first worker's, so the
    // loop below starts at 1 and threads_ of them result.
    GridConvolution::Workspace first(stage->geometry.transform);
    stage->convolution.emplace(stage->geometry.transform, GridKernel(weights, stage->geometry, alfa), first);
    stage->workspaces.push_back(std::move(first));
    for (int t = 1; t < threads_; ++t) stage->workspaces.emplace_back(stage->geometry.transform);
  }
  // Two cells at a time: a preview's coarse one and the rule's.
  constexpr std::size_t kStages = 2;
  // The front is the least recently used stage; its kept convolutions go with it.
  if (stages_.size() == kStages) stages_.erase(stages_.begin());
  stages_.push_back(std::move(stage));
  if (cancel.IsCancelled()) return nullptr;
  return stages_.back().get();
}

// Fills stage.convolved for one channel, batch by batch: splats the batch's levels into float
// slices, convolves each slice in place and stores it as half floats. The buffer is handed to the
// stage only after the last batch, so a cancelled call leaves it empty and Kept does not count it.
// Needs at least one slot, since the batch size is clamped between 1 and the slot count.
bool GridSession::ConvolveAndKeep(Stage& stage, int channel, const std::function<void(double)>& progress,
                                  const CancellationToken& cancel) {
  const GridGeometry& g = stage.geometry;
  const LevelSlots& slots = slots_[Size(channel)];
  const std::size_t nodes = g.NodeCount();
  const int count = slots.Count();
  // With 1,000,000 nodes a slice takes 4,000,000 bytes, so a batch is 12 levels, or all of them if
  // the channel holds fewer; a slice larger than the limit still goes through alone.
  const int batch = static_cast<int>(std::clamp<std::size_t>(kBatchBytes / (nodes * sizeof(float)), 1, Size(count)));
  // Each batch's splat clears its sums, and every slot's convolved sums are written.
  UninitializedBuffer<float> sums(Size(batch) * nodes);
  std::vector<float> discard(nodes);
  UninitializedBuffer<std::uint16_t> kept(Size(count) * nodes);
  const int splat_tasks = (g.nodes_x + kSplatColumnsPerTask - 1) / kSplatColumnsPerTask;
  // A batch's splat is about a fifth of its work, its convolutions the rest.
  const auto report = [&](int first_slot, double share_of_batch) {
    // With 30 slots in batches of 12, the last batch starts at 24 and holds 6: a fifth of it done
    // gives (24 + 0.2 * 6) / 30 = 0.84.
    progress((first_slot + share_of_batch * std::min(batch, count - first_slot)) / count);
  };
  for (int first_slot = 0; first_slot < count; first_slot += batch) {
    const int end_slot = std::min(count, first_slot + batch);
    if (!RunTasks(
            splat_tasks, threads_,
            [&](int task, int) {
              if (cancel.IsCancelled()) return false;
              const int first = task * kSplatColumnsPerTask;
              SplatNodeColumns(levels_.channel(channel), g, slots, first_slot, end_slot, sums.data(), discard.data(),
                               first, std::min(g.nodes_x, first + kSplatColumnsPerTask));
              return true;
            },
            [&](int started) { report(first_slot, 0.2 * started / splat_tasks); }))
      return false;
    if (!RunTasks(
            end_slot - first_slot, threads_,
            [&](int i, int worker) {
              float* slice = sums.data() + Size(i) * nodes;
              if (!stage.convolution->Convolve(slice, stage.workspaces[Size(worker)], cancel)) return false;
              ToHalfFloats(slice, nodes, kept.data() + Size(first_slot + i) * nodes);
              return true;
            },
            [&](int started) { report(first_slot, 0.2 + 0.8 * started / (end_slot - first_slot)); }))
      return false;
  }
  stage.convolved[Size(channel)] = std::move(kept);
  return true;
}

// Computes one channel's appearance from its kept sums: shape and slope enter only through the
// curves made here, which is why the same sums serve all settings within the stage's ratio. Tasks
// write disjoint pixel columns of `out`.
bool GridSession::SliceKept(const Stage& stage, int channel, const Settings& settings, Plane<float>& out,
                            const std::function<void(double)>& progress, const CancellationToken& cancel) {
  const GridGeometry& g = stage.geometry;
  const LevelSlots& slots = slots_[Size(channel)];
  const std::uint16_t* kept = stage.convolved[Size(channel)].data();
  const ResponseCurves curves(settings.shape, settings.inverse_slope, slots);
  const std::size_t column_size = Size(slots.Count()) * Size(g.nodes_y);
  const std::size_t nodes = g.NodeCount();
  struct Scratch {
    std::vector<float> counts;  // one node column's sums, slot by slot
    std::vector<float> left;    // the curves of two neighbouring node columns
    std::vector<float> right;
    std::vector<double> sums;
  };
  const GridSlice slice(g, slots, *weights_->sums);
  std::vector<Scratch> scratch(Size(threads_));
  const int cells = g.nodes_x - 1;
  const int tasks = (cells + kCellsPerSliceTask - 1) / kCellsPerSliceTask;
  return RunTasks(
      tasks, threads_,
      [&](int task, int worker) {
        if (cancel.IsCancelled()) return false;
        Scratch& mine = scratch[Size(worker)];
        mine.counts.resize(column_size);
        mine.left.resize(column_size);
        mine.right.resize(column_size);
        mine.sums.resize(curves.ScratchSize());
        // Gathers node column i from every slot's slice, where it starts at i * nodes_y, turns it
        // back into floats and computes its curves.
        const auto compute = [&](int i, std::vector<float>& into) {
          for (int s = 0; s < slots.Count(); ++s)
            FromHalfFloats(kept + Size(s) * nodes + Size(i) * Size(g.nodes_y), Size(g.nodes_y),
                           mine.counts.data() + Size(s) * Size(g.nodes_y));
          curves.ComputeColumn(mine.counts.data(), Size(g.nodes_y), g.nodes_y, into.data(), Size(g.nodes_y),
                               mine.sums.data());
        };
        const int first = task * kCellsPerSliceTask;
        const int last = std::min(cells, first + kCellsPerSliceTask);
        compute(first, mine.left);
        for (int i = first; i < last; ++i) {
          compute(i + 1, mine.right);
          // The last cell may reach past the picture: at width 10 and cell 4, cell 2 covers only
          // columns 8 and 9.
          for (int x = i * g.cell; x < std::min(g.width, (i + 1) * g.cell); ++x)
            slice.Column(levels_.channel(channel).column(x), mine.left.data(), mine.right.data(), x, out.column(x));
          // This cell's right node column is the next one's left, so its curves need computing
          // only once within a task.
          std::swap(mine.left, mine.right);
        }
        return true;
      },
      [&](int started) { progress(static_cast<double>(started) / tasks); });
}

bool GridSession::Pass(const Settings& settings, bool keep, const std::function<Plane<float>&(int channel)>& output,
                       const std::function<void(int channel)>& done, const PassContext& context) {
  const int width = this->width();
  const int height = this->height();
  Stage* stage = Prepare(settings, context.cancel);
  if (!stage) return false;
  ProgressLines progress(width, context.log, context.progress);
  progress.Start();
  constexpr int kChannels = LevelPlaneSet::kChannels;
  int most_slots = 0;
  for (const LevelSlots& slots : slots_) most_slots = std::max(most_slots, slots.Count());
  // Without keeping, a pass runs as RunGridPass runs it, on float sums of every level.
  std::optional<GridPass> pass;
  if (!keep && most_slots > 1) {
    pass.emplace(stage->geometry, *weights_->sums, *stage->convolution, settings.shape, settings.inverse_slope,
                 threads_, most_slots, context.cancel);
    // The stage is left without workspaces until give_back, so a return below that follows a
    // GridPass must call it first.
    for (GridConvolution::Workspace& workspace : stage->workspaces) pass->AddWorkspace(std::move(workspace));
  }
  const auto give_back = [&] {
    // The workspaces go back to the stage for its next pass.
    if (pass) stage->workspaces = pass->TakeWorkspaces();
  };
  for (int c = 0; c < kChannels; ++c) {
    const LevelSlots& slots = slots_[Size(c)];
    // Maps a step's own progress from 0 to 1 onto the whole pass: in channel 1, a step starting at
    // 0.5 with a share of 0.2, half done, gives 1 + 0.5 + 0.2 * 0.5 = 1.6 of kChannels.
    const auto reach = [&](double before, double share) {
      return [&, before, share](double done_share) { progress.Reach(c + before + share * done_share, kChannels); };
    };
    if (slots.Count() < 2) {
      // One level: every difference is 0.
      Plane<float>& out = output(c);
      for (int x = 0; x < width; ++x) std::fill_n(out.column(x), height, 0.0f);
      progress.Reach(c + 1, kChannels);
      done(c);
      continue;
    }
    if (pass) {
      Plane<float>& out = output(c);
      const GridChannel work{levels_.channel(c), slots};
      if (!pass->Splat(work, reach(0, kGridSplatShare)) ||
          !pass->Convolve(work, reach(kGridSplatShare, kGridConvolveShare)) ||
          !pass->Curves(work, reach(kGridSplatShare + kGridConvolveShare, kGridCurvesShare)) ||
          !pass->Slice(work, IntoPlane(out), reach(1.0 - kGridSliceShare, kGridSliceShare))) {
        give_back();
        return false;
      }
      done(c);
      continue;
    }
    // Only a pass that keeps gets here: without keeping, a channel of two levels or more has gone
    // through the GridPass above.
    const bool convolve = stage->convolved[Size(c)].empty();
    const double slice_share = convolve ? kGridCurvesShare + kGridSliceShare : 1.0;
    // No GridPass holds the workspaces on this path, so its early returns need no give_back.
    if (convolve && !ConvolveAndKeep(*stage, c, reach(0, 1.0 - slice_share), context.cancel)) return false;
    Plane<float>& out = output(c);
    if (!SliceKept(*stage, c, settings, out, reach(1.0 - slice_share, slice_share), context.cancel)) return false;
    done(c);
  }
  give_back();
  progress.Finish();
  return true;
}

std::size_t GridSession::PassBytes(int width, int height, int cell, int threads, std::size_t slots) {
  if (width <= 0 || height <= 0 || cell < 1) return 0;
  threads = ThreadsFor(threads);
  // The largest transform: weights reaching across the whole picture.
  const GridGeometry g = MakeGridGeometry(width, height, cell, width - 1, height - 1);
  const std::size_t nodes = g.NodeCount();
  const std::size_t kept = slots * nodes * sizeof(std::uint16_t);
  const std::size_t batch = std::min(kBatchBytes, Size(LevelSlots::kLevels) * nodes * sizeof(float)) + nodes * sizeof(float);
  const std::size_t quarter = Size((width + 1) / 2) * Size((height + 1) / 2) * sizeof(float);
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  const std::size_t workspaces =
      Size(threads) * (PaddedConvolution<float>::WorkspaceBytes(g.transform) + kHugePage) + (std::size_t{4} << 20);
  // Three float arrays per thread, as in SliceKept's scratch: the counts and the curves of two
  // node columns.
  const std::size_t curves =
      Size(threads) * (3 * Size(LevelSlots::kLevels) * Size(g.nodes_y) * sizeof(float) + ResponseCurves::kScratchBytes);
  // The larger of two peaks, not their total: the buffers used to build the weight sums are gone
  // before a channel is convolved.
  return std::max(GridWeightSums::Bytes(width, height, threads), kept + batch + quarter + workspaces + curves);
}

std::size_t GridSession::PassBytes(int cell) const {
  std::size_t slots = 0;
  for (const LevelSlots& channel : slots_) slots += Size(channel.Count());
  return PassBytes(width(), height(), cell, threads_, slots);
}

}  // namespace orvex
