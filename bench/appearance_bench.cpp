// Times the engines of the comparison pass against each other on squares cut from one
// photograph, every run in its own child process so that its peak memory is its own.
// Prints, per size, shape and engine: the median time of the runs, ordered pair-visits
// per second (N * (N - 1) over the time), the reference's time over this engine's, and
// the peak resident memory.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "appearance/engine_table.h"
#include "appearance/exact_kernel.h"
#include "appearance/visual_appearance.h"
#include "bench_photo.h"
#include "bench_report.h"
#include "child_measure.h"
#include "support/error.h"
#include "support/parallel_tasks.h"

namespace {

using namespace orvex;
using bench::LoadAverage;
using bench::Median;
using bench::ParseSizes;

// Used as they stand when the command line names none of them.
struct Options {
  std::string image = ORVEX_BENCH_DEFAULT_IMAGE;
  std::vector<int> sizes = {64, 128, 256, 512};
  int runs = 3;
  // Goes to the passes as given, while the tables print what ThreadsFor makes of it.
  int threads = 0;
  // Largest side, in pixels, at which the reference engine runs too. With the defaults it runs at
  // 64 and 128, so the rows of 256 and 512 have no ratio to show.
  int reference_up_to = 128;
  double alfa = 0.01;
};

struct ShapeChoice {
  const char* name;
  Shape shape;
  // The reciprocal of the slope, so "Slope 5" holds 1 / 5 = 0.2; the Sign entry carries 0.
  float inverse_slope;
};

const ShapeChoice kShapes[] = {{"Sign", Shape::Sign, 0.0f},
                               {"Slope 5", Shape::Slope, static_cast<float>(1.0 / 5)}};

// A repeated option overwrites its earlier value. The number of runs is raised to at least 1,
// because Measure takes a median and extremes of the collected times and an empty list has none.
Options ParseOptions(int argc, char** argv) {
  Options options;
  for (bench::OptionReader read(argc, argv); read.Next();) {
    const std::string& argument = read.name();
    if (argument == "--image") options.image = read.Value();
    else if (argument == "--sizes") options.sizes = ParseSizes(read.Value());
    else if (argument == "--runs") options.runs = std::max(1, std::stoi(read.Value()));
    else if (argument == "--threads") options.threads = std::stoi(read.Value());
    else if (argument == "--reference-up-to") options.reference_up_to = std::stoi(read.Value());
    else if (argument == "--alfa") options.alfa = std::stod(read.Value());
    else
      throw Error("unknown option " + argument +
                  " (known: --image FILE --sizes 64,128 --runs N --threads N "
                  "--reference-up-to SIZE --alfa A)");
  }
  return options;
}

// The pass on fresh output planes, timed; no engine at all when `engine` is empty, which
// measures what every run holds besides the engine's own working memory.
double TimedPass(std::optional<AppearanceEngine> engine, const FloatPlaneSet& input, Shape shape,
                 float inverse_slope, float alfa, int threads) {
  const int size = input.width();
  FloatPlaneSet output(size, size);
  DistanceTable weights(size, size);
  FillDistanceTable(kDistanceSurroundSilentSurround, alfa, weights);
  NullLogSink log;
  CancellationToken cancel;
  // The clock starts once the planes and the weight table exist, so making them is left out of the
  // seconds. It still counts in the child's CPU time and peak memory, which is why Run measures a
  // baseline to subtract.
  const auto start = std::chrono::steady_clock::now();
  // Without an engine the condition stops at its first test and the elapsed time is close to zero.
  // A pass that returns false gives -1, which no steady-clock interval can be, so Measure can tell
  // it from a time.
  if (engine && !ComputeVisualAppearance(*engine, input, output, size, size, shape, inverse_slope,
                                         weights, PassContext{log, cancel, threads}))
    return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Summary {
  double median_seconds = 0;
  double fastest = 0;
  double slowest = 0;
  double median_cpu_seconds = 0;
  // The largest of the runs, not their median.
  double peak_megabytes = 0;
};

// Runs the same pass options.runs times, one child after another, and reduces the figures to one
// summary. One failed run discards the whole series and gives an empty result.
std::optional<Summary> Measure(std::optional<AppearanceEngine> engine, const FloatPlaneSet& input,
                               const ShapeChoice& shape, const Options& options) {
  std::vector<double> seconds;
  std::vector<double> cpu_seconds;
  Summary summary;
  for (int run = 0; run < options.runs; ++run) {
    // The lambda can capture by reference because the forked child starts with a copy of this
    // process's memory, the input planes included; just the seconds travel back.
    const auto measured = bench::MeasureInChild([&] {
      return TimedPass(engine, input, shape.shape, shape.inverse_slope,
                       static_cast<float>(options.alfa), options.threads);
    });
    // Two kinds of failure meet here: a child that did not deliver its result, and a pass that
    // reported -1.
    if (!measured || measured->seconds < 0) return std::nullopt;
    seconds.push_back(measured->seconds);
    cpu_seconds.push_back(measured->cpu_seconds);
    summary.peak_megabytes = std::max(summary.peak_megabytes, measured->peak_megabytes);
  }
  summary.median_seconds = Median(seconds);
  summary.fastest = *std::min_element(seconds.begin(), seconds.end());
  summary.slowest = *std::max_element(seconds.begin(), seconds.end());
  summary.median_cpu_seconds = Median(cpu_seconds);
  return summary;
}

int Run(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  const FloatPlaneSet photo = bench::LoadPhoto(options.image);
  const int threads = ThreadsFor(options.threads);

  std::printf("Comparison pass on %s (%dx%d), Alfa %g; median of %d runs, each in its own process\n",
              options.image.c_str(), photo.width(), photo.height(), options.alfa, options.runs);
  std::printf("exact: %d threads, SIMD target %s; cores %u; load average %s\n\n", threads,
              WholeNumberKernelTarget(), std::thread::hardware_concurrency(), LoadAverage().c_str());
  // Per CPU-second: the pass's CPU time (the child's, less that of a child that only
  // prepares the same run), which a machine shared with other work inflates far less
  // than the wall-clock time.
  std::printf("| size | shape | engine | threads | seconds, median (min-max) | pair-visits/s | per CPU-second | vs reference | peak MB | engine MB |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|---|\n");

  for (int size : options.sizes) {
    const FloatPlaneSet input = bench::SquareFromPhoto(photo, size);
    // Empty planes mean that the photograph's shorter side is below this size; the row says so and
    // the next size is tried.
    if (input.width() == 0) {
      std::printf("| %d | - | - | the photograph is smaller than %d x %d |\n", size, size, size);
      continue;
    }
    // Computed in double because the product outgrows 32 bits: 512 a side is 262144 pixels and
    // about 6.87e10 visits.
    const double pixels = static_cast<double>(size) * size;
    const double visits = pixels * (pixels - 1);
    for (const ShapeChoice& shape : kShapes) {
      // The same preparation with no pass, measured anew for each shape. If it fails the benchmark
      // goes on: no CPU time is subtracted and the engine's memory is printed as 0.0.
      const auto baseline = Measure(std::nullopt, input, shape, options);
      // Filled by the Reference turn and read by the Exact turn of the same size and shape, so
      // Reference has to stay first in the list below.
      std::optional<double> reference_seconds;
      for (AppearanceEngine engine : {AppearanceEngine::Reference, AppearanceEngine::Exact}) {
        const bool is_reference = engine == AppearanceEngine::Reference;
        if (is_reference && size > options.reference_up_to) continue;
        const auto summary = Measure(engine, input, shape, options);
        if (!summary) throw Error("a benchmark run failed");
        const int engine_threads = is_reference ? 1 : threads;
        const double rate = visits / summary->median_seconds;
        const double cpu_seconds =
            summary->median_cpu_seconds - (baseline ? baseline->median_cpu_seconds : 0.0);
        // Keeps six characters of the number: 2 s against 0.16 s is "12.500000", printed as
        // 12.500x. It stays "-" on the reference's own row and where the reference was skipped.
        std::string ratio = "-";
        if (is_reference) reference_seconds = summary->median_seconds;
        else if (reference_seconds) ratio = std::to_string(*reference_seconds / summary->median_seconds).substr(0, 6) + "x";
        std::printf("| %d | %s | %s | %d | %.4f (%.4f-%.4f) | %.3g | %.3g | %s | %.1f | %.1f |\n",
                    size, shape.name, std::string(AppearanceEngineName(engine)).c_str(),
                    engine_threads, summary->median_seconds, summary->fastest, summary->slowest,
                    rate, visits / cpu_seconds, ratio.c_str(), summary->peak_megabytes,
                    baseline ? summary->peak_megabytes - baseline->peak_megabytes : 0.0);
        // Shows finished rows at once during a long benchmark, even when the output goes to a
        // file.
        std::fflush(stdout);
      }
    }
  }
  std::printf("\nload average after the runs: %s\n", LoadAverage().c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return orvex::bench::RunReportingErrors("orvex_appearance_bench", Run, argc, argv);
}
