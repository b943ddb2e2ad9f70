#include "appearance/grid_engine.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "appearance/grid_cell_size.h"
#include "appearance/grid_convolution.h"
#include "appearance/grid_curves.h"
#include "appearance/grid_geometry.h"
#include "appearance/grid_kernel.h"
#include "appearance/grid_levels.h"
#include "appearance/grid_pass.h"
#include "appearance/grid_weight_sums.h"
#include "appearance/weight_source.h"
#include "appearance/progress_lines.h"
#include "appearance/spectral_engine.h"
#include "support/index_size.h"
#include "support/parallel_tasks.h"

namespace orvex {
namespace {

using Clock = std::chrono::steady_clock;

// Adds the seconds of its life to `sink`, when there is one.
class Stopwatch {
 public:
  explicit Stopwatch(double* sink) : sink_(sink), start_(Clock::now()) {}
  ~Stopwatch() {
    if (sink_) *sink_ += std::chrono::duration<double>(Clock::now() - start_).count();
  }
  Stopwatch(const Stopwatch&) = delete;
  Stopwatch& operator=(const Stopwatch&) = delete;

 private:
  double* sink_;
  Clock::time_point start_;
};

std::logic_error NotTaken(const char* why) {
  return std::logic_error(std::string("the grid engine was given a pass it does not take: ") + why);
}

}  // namespace

std::optional<int> GridCellForWeights(const DistanceTable& weights, int width, int height) {
  if (width <= 0 || height <= 0 || (width == 1 && height == 1)) return std::nullopt;
  return GridCellSize(width, height, AlfaOfNearestWeight(NearestWeight(weights, width, height)));
}

std::optional<int> GridCellForAlfa(int width, int height, float alfa) {
  return GridCellFor(JobPassFacts(width, height, Shape::Sign, 0.0f, alfa));
}

std::optional<int> GridCellFor(const PassFacts& facts) {
  if (facts.width <= 0 || facts.height <= 0 || (facts.width == 1 && facts.height == 1)) return std::nullopt;
  return GridCellSize(facts.width, facts.height, AlfaOfNearestWeight(facts.nearest_weight));
}

std::string GridRefusal(const PassFacts& facts) {
  if (std::string refusal = SpectralRefusal(facts); !refusal.empty()) return refusal;
  if (!GridCellFor(facts)) {
    char alfa[32];
    std::snprintf(alfa, sizeof alfa, "%g", AlfaOfNearestWeight(facts.nearest_weight));
    return "at Alfa " + std::string(alfa) + " no grid keeps a picture of " + std::to_string(facts.width) + " x " +
           std::to_string(facts.height) + " pixels within a level";
  }
  return {};
}

bool ComputeVisualAppearanceGrid(const FloatPlaneSet& input, FloatPlaneSet& output, int width,
                                 int height, Shape shape, float inverse_slope,
                                 const DistanceTable& weights, const PassContext& context) {
  const std::optional<int> cell = GridCellForWeights(weights, width, height);
  if (!cell) throw std::logic_error("the grid engine was given a pass no grid keeps within a level");
  return ComputeVisualAppearanceGridWithCell(input, output, width, height, shape, inverse_slope,
                                             weights, context, *cell);
}

bool ComputeVisualAppearanceGridWithCell(const FloatPlaneSet& input, FloatPlaneSet& output,
                                         int width, int height, Shape shape, float inverse_slope,
                                         const DistanceTable& weights, const PassContext& context,
                                         int cell, GridStepSeconds* steps) {
  if (width <= 0 || height <= 0) throw NotTaken("no grid fits it");
  std::optional<LevelPlaneSet> levels;
  {
    Stopwatch watch(steps ? &steps->setup : nullptr);
    levels = WholeLevels(input, width, height, context.threads);
  }
  if (!levels) throw NotTaken("its input holds values that are not whole levels 0..255");
  return RunGridPass({*levels, width, height, shape, inverse_slope, WeightSource(weights), cell},
                     {1, [&](int c, int) { return IntoPlane(output.channel(c)); }}, context, steps);
}

struct GridPassKeep::Parts {
  // The weight sums of the formula's weights for `alfa` over a width x height picture,
  // formed on `threads` threads.
  int width = 0;
  int height = 0;
  float alfa = 0.0f;
  int threads = 0;
  std::optional<GridWeightSums> sums;
  // For a cell and a reach.
  int cell = 0;
  int reach = 0;
  std::optional<GridGeometry> geometry;
  std::optional<GridConvolution> convolution;
  std::vector<GridConvolution::Workspace> workspaces;
  FftwBuffer<float> slices;

  void ForgetGrid() {
    geometry.reset();
    convolution.reset();
    workspaces.clear();
    slices = {};
  }
};

GridPassKeep::GridPassKeep() : parts_(std::make_unique<Parts>()) {}
GridPassKeep::~GridPassKeep() = default;
void GridPassKeep::Clear() { *parts_ = Parts(); }
bool GridPassKeep::Empty() const {
  return !parts_->sums && !parts_->geometry && !parts_->convolution && parts_->workspaces.empty() &&
         parts_->slices.complex_count() == 0;
}

bool RunGridPass(const GridRun& run, const GridReadings& readings, const PassContext& context, GridStepSeconds* steps,
                 GridPassKeep* keep) {
  GridStepSeconds seconds;
  const int width = run.width;
  const int height = run.height;
  const int threads = ThreadsFor(context.threads);
  if (width <= 0 || height <= 0 || (width == 1 && height == 1) || run.cell < 1) throw NotTaken("no grid fits it");
  if (!SlopeUsable(run.shape, run.inverse_slope)) throw NotTaken("its inverse slope is not a positive number");

  // A table's weights are the caller's, which may change between passes: only the
  // formula's are kept.
  GridPassKeep::Parts passing;
  GridPassKeep::Parts& parts = keep && !run.weights.table() ? keep->parts() : passing;

  // Set-up: the levels present, and the weight sums, which read every weight and so also
  // check them, and which a stop ends between two columns or rows (they take seconds at
  // 200 megapixels).
  ChannelLevels slots;
  {
    Stopwatch watch(&seconds.setup);
    slots = ScanLevels(run.levels, width, height, threads);
    if (context.cancel.IsCancelled()) return false;
    if (!parts.sums || parts.width != width || parts.height != height || parts.alfa != run.weights.alfa() ||
        parts.threads != threads) {
      // Nothing made for another picture size or Alfa serves.
      parts = GridPassKeep::Parts();
      parts.sums.emplace(run.weights, width, height, threads, &context.cancel);
      if (!parts.sums->Complete()) {
        parts = GridPassKeep::Parts();
        return false;
      }
      parts.width = width;
      parts.height = height;
      parts.alfa = run.weights.alfa();
      parts.threads = threads;
    }
    if (!parts.sums->Usable()) {
      parts = GridPassKeep::Parts();
      throw NotTaken("a distance weight is negative or not finite");
    }
  }
  const GridWeightSums& sums = *parts.sums;
  ProgressLines progress(width, context.log, context.progress);
  progress.Start();
  if (context.cancel.IsCancelled()) return false;

  int most_slots = 0;
  for (const LevelSlots& channel_slots : slots) most_slots = std::max(most_slots, channel_slots.Count());
  std::optional<GridPass> pass;
  // The pass's workspaces and node sums go back to the parts however it ends.
  struct GiveBack {
    std::optional<GridPass>& pass;
    GridPassKeep::Parts& parts;
    ~GiveBack() {
      if (!pass) return;
      parts.workspaces = pass->TakeWorkspaces();
      parts.slices = pass->TakeSlices();
    }
  } give_back{pass, parts};
  {
    Stopwatch watch(&seconds.setup);
    const int reach = sums.ReachLeavingOut(kGridNegligibleShare * sums.SmallestSum() /
                                           ResponseRatio(run.shape, run.inverse_slope));
    if (!parts.geometry || parts.cell != run.cell || parts.reach != reach) {
      parts.ForgetGrid();
      parts.geometry = MakeGridGeometry(width, height, run.cell, reach, reach);
      parts.cell = run.cell;
      parts.reach = reach;
    }
    const GridGeometry& geometry = *parts.geometry;
    if (most_slots > 1) {
      if (!parts.convolution) {
        const double alfa = AlfaOfNearestWeight(run.weights.Nearest(width, height));
        GridConvolution::Workspace first(geometry.transform);
        parts.convolution.emplace(geometry.transform, GridKernel(run.weights, geometry, alfa), first);
        parts.workspaces.clear();
        parts.workspaces.push_back(std::move(first));
      }
      while (parts.workspaces.size() < Size(threads)) parts.workspaces.emplace_back(geometry.transform);
      // Kept, the node sums are made for every level a channel may hold, so that the next
      // picture's serve whatever levels it holds.
      const int slices = &parts == &passing ? most_slots : LevelSlots::kLevels;
      pass.emplace(geometry, sums, *parts.convolution, run.shape, run.inverse_slope, threads, slices,
                   context.cancel, std::move(parts.slices));
      for (GridConvolution::Workspace& workspace : parts.workspaces) pass->AddWorkspace(std::move(workspace));
      parts.workspaces.clear();
    }
  }
  if (context.cancel.IsCancelled()) return false;

  for (int c = 0; c < LevelPlaneSet::kChannels; ++c) {
    const LevelSlots& channel_slots = slots[Size(c)];
    const GridChannel work{run.levels.channel(c), channel_slots};
    const auto step_progress = [&](double before, double share) {
      return [&, before, share](double done_share) {
        progress.Reach(c + before + share * done_share, LevelPlaneSet::kChannels);
      };
    };
    if (channel_slots.Count() < 2) {
      // One level: every difference is 0.
      const std::vector<float> zeros(Size(height), 0.0f);
      for (int r = 0; r < readings.count; ++r) {
        const AppearanceColumnSink sink = readings.sink(c, r);
        for (int x = 0; x < width; ++x) {
          if (context.cancel.IsCancelled()) return false;
          sink(x, zeros);
        }
      }
      progress.Reach(c + 1, LevelPlaneSet::kChannels);
      continue;
    }
    {
      Stopwatch watch(&seconds.splat);
      if (!pass->Splat(work, step_progress(0, kGridSplatShare))) return false;
    }
    {
      Stopwatch watch(&seconds.convolve);
      if (!pass->Convolve(work, step_progress(kGridSplatShare, kGridConvolveShare))) return false;
    }
    {
      Stopwatch watch(&seconds.curves);
      if (!pass->Curves(work, step_progress(kGridSplatShare + kGridConvolveShare, kGridCurvesShare))) return false;
    }
    const double slice_share = kGridSliceShare / readings.count;
    for (int r = 0; r < readings.count; ++r) {
      Stopwatch watch(&seconds.slice);
      const double before = kGridSplatShare + kGridConvolveShare + kGridCurvesShare + r * slice_share;
      if (!pass->Slice(work, readings.sink(c, r), step_progress(before, slice_share))) return false;
    }
  }
  progress.Finish();
  if (steps) *steps = seconds;
  return true;
}

std::size_t GridWorkingBytes(int width, int height, Shape shape, float inverse_slope, float alfa,
                             int threads) {
  return GridWorkingBytesFor(JobPassFacts(width, height, shape, inverse_slope, alfa), threads);
}

std::size_t GridWorkingBytesFor(const PassFacts& facts, int threads) {
  if (!GridCellFor(facts)) return 0;
  // The pass reads a byte per level: planes of floats are copied to levels first.
  return 3 * Size(facts.width) * Size(facts.height) + GridPassBytes(facts, threads);
}

std::size_t GridPassBytes(const PassFacts& facts, int threads) {
  const std::optional<int> cell = GridCellFor(facts);
  // A pass the grid does not take is another engine's, which states its own memory.
  if (!cell) return 0;
  const int width = facts.width;
  const int height = facts.height;
  // The largest transform: weights reaching across the whole picture.
  const GridGeometry g = MakeGridGeometry(width, height, *cell, width - 1, height - 1);
  const SpectralGeometry& t = g.transform;
  const std::size_t n = Size(ThreadsFor(threads));
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  // Every slot's node sums (at most 256 levels), on huge pages.
  const std::size_t slices = 256 * g.NodeCount() * sizeof(float) + kHugePage;
  // A workspace, its spectra rounded up to a huge page.
  const std::size_t workspace = PaddedConvolution<float>::WorkspaceBytes(t) + kHugePage;
  const std::size_t quadrant = Size(t.padded_x / 2 + 1) * Size(t.rows);
  const std::size_t spectrum = quadrant * sizeof(float);
  // While the kernel is made: its samples and the quadrant in double.
  const std::size_t samples = Size(t.reach_x + 9) * Size(t.reach_y + 9) * sizeof(double) +
                              Size(t.reach_x + 1) * Size(t.reach_y + 1) * sizeof(float);
  const std::size_t kernel_phase = workspace + samples + quadrant * sizeof(double);
  // Each worker's curves of two node columns, their running sums and a column of
  // appearance, and what its stack and allocator arena touch.
  const std::size_t scratch = GridPass::WorkerScratchBytes(g);
  const std::size_t thread_overhead = std::size_t{1} << 20;
  const std::size_t steady = slices + n * (workspace + scratch + thread_overhead);
  // FFTW's plans and the pages of its code the transforms bring in.
  const std::size_t plans = std::size_t{4} << 20;
  // The weight sums' quarter is held throughout; making it takes a little more, before
  // anything else is allocated.
  const std::size_t quarter = Size((width + 1) / 2) * Size((height + 1) / 2) * sizeof(float);
  return std::max(GridWeightSums::Bytes(width, height, threads),
                  quarter + spectrum + plans + std::max(kernel_phase, steady));
}

}  // namespace orvex
