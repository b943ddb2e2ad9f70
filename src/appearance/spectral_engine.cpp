#include "appearance/spectral_engine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "appearance/input_range.h"
#include "appearance/level_convolution.h"
#include "appearance/mirrored_weights.h"
#include "appearance/progress_lines.h"
#include "appearance/weight_sums.h"
#include "support/parallel_tasks.h"

namespace orvex {
namespace {

constexpr int kLevels = 256;

// Weights whose whole sum, times the largest response, stays below this share of the
// smallest weight sum are left out of the kernel: an eighth of a float's resolution.
constexpr double kNegligibleShare = 0x1p-27;

// FFTW's measured plans make the passes along x about a sixth faster than estimated
// ones, but measuring takes half a second or more, on one thread before the convolutions
// start. Measured on this project's 2-core machine, it pays off from about this much
// work (convolutions times padded pixels): images of about 800 x 800 and up.
constexpr double kMeasureWork = 2.0e9;

// The response to a difference d of levels, in exact arithmetic: sign(d) * R(|d|) with
// R(m) = m / x for 1 <= m <= L and 255 beyond (always 255 for Sign). The level tables of
// the pair loop hold R(m) * w rounded to float.
double Response(Shape shape, std::int64_t level_count, float inverse_slope, int d) {
  if (d == 0) return 0.0;
  const int m = std::abs(d);
  const double r = shape == Shape::Slope && m <= level_count
                       ? static_cast<double>(m) / static_cast<double>(inverse_slope)
                       : 255.0;
  return d > 0 ? r : -r;
}

struct ChannelLevels {
  std::vector<std::uint8_t> level;  // column-major, width x height
  std::vector<int> present;         // the distinct levels, increasing
};

ChannelLevels LevelsOf(const FloatPlaneSet& input, int c, int width, int height) {
  ChannelLevels levels;
  levels.level.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  std::array<bool, kLevels> seen{};
  for (int x = 0; x < width; ++x) {
    const float* column = input.column(c, x);
    std::uint8_t* out = levels.level.data() + static_cast<std::size_t>(x) * static_cast<std::size_t>(height);
    for (int y = 0; y < height; ++y) {
      out[y] = static_cast<std::uint8_t>(column[y]);
      seen[out[y]] = true;
    }
  }
  for (int l = 0; l < kLevels; ++l)
    if (seen[static_cast<std::size_t>(l)]) levels.present.push_back(l);
  // One level only: every difference is 0 and nothing needs convolving.
  if (levels.present.size() == 1) levels.present.clear();
  return levels;
}

struct PassPlan {
  std::vector<double> weight_sums;
  SpectralGeometry geometry;
};

PassPlan PlanPass(const DistanceTable& weights, int width, int height, Shape shape,
                  float inverse_slope) {
  const WeightPrefixSums prefix(weights, width, height);
  PassPlan plan{PixelWeightSums(prefix, width, height), {}};
  const double smallest = *std::min_element(plan.weight_sums.begin(), plan.weight_sums.end());
  const KernelReach reach =
      ChooseKernelReach(prefix, width, height, smallest,
                        ResponseRatio(shape, inverse_slope),
                        kNegligibleShare);
  plan.geometry = MakeSpectralGeometry(width, height, reach.x, reach.y);
  return plan;
}

// Adds the threads' sums into `out` and divides by 255 times the weight sums.
void Normalise(const std::vector<std::vector<double>>& sums, const std::vector<double>& weight_sums,
               Plane<float>& out, int width, int height) {
  for (int x = 0; x < width; ++x) {
    float* column = out.column(x);
    const std::size_t offset = static_cast<std::size_t>(x) * static_cast<std::size_t>(height);
    for (int y = 0; y < height; ++y) {
      const std::size_t p = offset + static_cast<std::size_t>(y);
      double sum = column[y];
      for (const auto& s : sums) sum += s[p];
      // No partner with any weight: appearance 0, as the other engines give.
      column[y] = weight_sums[p] > 0 ? static_cast<float>(sum / (255.0 * weight_sums[p])) : 0.0f;
    }
  }
}

template <typename Real>
bool RunSpectral(const FloatPlaneSet& input, FloatPlaneSet& output, int width, int height,
                 Shape shape, float inverse_slope, const DistanceTable& weights,
                 const PassContext& context) {
  ProgressLines progress(width, context.log, context.progress);
  progress.Start();

  const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  std::array<ChannelLevels, FloatPlaneSet::kChannels> channels;
  long long total_tasks = 0;
  std::size_t most_tasks = 0;
  for (int c = 0; c < FloatPlaneSet::kChannels; ++c) {
    channels[c] = LevelsOf(input, c, width, height);
    total_tasks += static_cast<long long>(channels[c].present.size());
    most_tasks = std::max(most_tasks, channels[c].present.size());
  }

  // Each step of the set-up runs without looking at the token (FFTW's planner cannot be
  // interrupted): under a second each on a 12-megapixel photo, measured. The convolutions
  // then look every chunk.
  if (context.cancel.IsCancelled()) return false;
  const PassPlan plan = PlanPass(weights, width, height, shape, inverse_slope);
  const SpectralGeometry& g = plan.geometry;
  const int threads = std::max(1, std::min(ThreadsFor(context.threads), static_cast<int>(most_tasks)));
  const std::int64_t level_count = LevelCount(shape, inverse_slope);

  using Convolution = LevelConvolution<Real>;
  std::vector<typename Convolution::Workspace> workspaces;
  std::vector<std::vector<double>> sums;
  std::optional<Convolution> convolution;
  if (total_tasks > 0) {
    workspaces.reserve(static_cast<std::size_t>(threads));
    workspaces.emplace_back(g);
    const double work = static_cast<double>(total_tasks) * g.padded_x * g.padded_y;
    if (context.cancel.IsCancelled()) return false;
    convolution.emplace(g, weights, work >= kMeasureWork, workspaces.front());
    if (context.cancel.IsCancelled()) return false;
    for (int t = 1; t < threads; ++t) workspaces.emplace_back(g);
    sums.resize(static_cast<std::size_t>(threads));
    for (auto& s : sums) s.resize(pixels);
  }

  long long tasks_before = 0;
  for (int c = 0; c < FloatPlaneSet::kChannels; ++c) {
    const ChannelLevels& levels = channels[c];
    const int count = static_cast<int>(levels.present.size());
    for (auto& s : sums) std::fill(s.begin(), s.end(), 0.0);
    if (count > 0) {
      const bool completed = RunTasks(
          count, threads,
          [&](int task, int worker) {
            const int level = levels.present[static_cast<std::size_t>(task)];
            std::array<double, kLevels> response;
            for (int a = 0; a < kLevels; ++a)
              response[static_cast<std::size_t>(a)] = Response(shape, level_count, inverse_slope, a - level);
            return convolution->Accumulate(levels.level.data(), level, response.data(),
                                           workspaces[static_cast<std::size_t>(worker)],
                                           sums[static_cast<std::size_t>(worker)].data(), context.cancel);
          },
          [&](int started) { progress.Reach(static_cast<double>(tasks_before + started), static_cast<double>(total_tasks)); });
      if (!completed) return false;
      tasks_before += count;
    }
    Normalise(sums, plan.weight_sums, output.channel(c), width, height);
  }
  progress.Finish();
  return true;
}

}  // namespace

std::string SpectralRefusal(const PassFacts& facts) {
  if (facts.width <= 0 || facts.height <= 0) return "the picture is empty";
  if (!SlopeUsable(facts.shape, facts.inverse_slope)) return "its inverse slope is not a positive number";
  if (!facts.usable_weights) return "a distance weight is negative or not finite";
  if (!facts.whole_levels) return "its input holds values that are not whole levels 0..255";
  return {};
}

bool ComputeVisualAppearanceSpectral(const FloatPlaneSet& input, FloatPlaneSet& output, int width,
                                     int height, Shape shape, float inverse_slope,
                                     const DistanceTable& weights, const PassContext& context,
                                     SpectralPrecision precision) {
  // Reading the input and the weights costs little beside a convolution per level.
  const std::string refusal = SpectralRefusal(ScannedPassFacts(input, weights, width, height, shape, inverse_slope));
  if (!refusal.empty()) throw std::logic_error("the spectral engine was given a pass it does not take: " + refusal);
  if (precision == SpectralPrecision::Double)
    return RunSpectral<double>(input, output, width, height, shape, inverse_slope, weights, context);
  return RunSpectral<float>(input, output, width, height, shape, inverse_slope, weights, context);
}

SpectralGeometry SpectralGeometryFor(const DistanceTable& weights, int width, int height,
                                     Shape shape, float inverse_slope) {
  return PlanPass(weights, width, height, shape, inverse_slope).geometry;
}

std::size_t SpectralWorkingBytes(int width, int height, int threads) {
  if (width <= 0 || height <= 0) return 0;
  const SpectralGeometry g = MakeSpectralGeometry(width, height, width - 1, height - 1);
  const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  const std::size_t quadrant_x = static_cast<std::size_t>(g.padded_x / 2 + 1);
  // A workspace, its spectra rounded up to a huge page.
  const std::size_t workspace =
      PaddedConvolution<float>::WorkspaceBytes(g) + (std::size_t{2} << 20);
  const std::size_t kernel = quadrant_x * static_cast<std::size_t>(g.rows) * sizeof(float);
  // Held throughout: weight sums in double, one byte per level of each channel, and
  // FFTW's plans and the pages of its code that the transforms bring in.
  const std::size_t base = pixels * sizeof(double) + pixels * 3 + (std::size_t{4} << 20);
  // While the kernel is transformed: the first workspace and the quadrant in double.
  const std::size_t kernel_phase =
      workspace + quadrant_x * static_cast<std::size_t>(g.rows) * sizeof(double);
  // Afterwards every thread's workspace and sums, and what the thread's stack and
  // allocator arena touch.
  const std::size_t thread_overhead = std::size_t{1} << 20;
  const std::size_t n = static_cast<std::size_t>(ThreadsFor(threads));
  const std::size_t steady = n * (workspace + pixels * sizeof(double) + thread_overhead);
  // The prefix sums that the weight sums come from, freed before the rest is allocated.
  const std::size_t planning = 2 * pixels * sizeof(double);
  return std::max(planning, base + kernel + std::max(kernel_phase, steady));
}

}  // namespace orvex
