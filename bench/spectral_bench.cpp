// The spectral engine's figures: where `auto` should switch from exact to spectral, the
// pass against the floor of a plain FFT implementation at the same sizes, single against
// double precision, and whole jobs through orvex-cli (loading and saving included) with
// their peak memory. Passes run in child processes so that each peak is its own.
//
// The large pictures are made here, not stored: the photograph enlarged bilinearly with a
// grain of +-3 levels (synthetic_photo.h), written to a temporary directory.

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <fftw3.h>

#include "appearance/engine_choice.h"
#include "appearance/spectral_engine.h"
#include "bench_photo.h"
#include "bench_report.h"
#include "child_measure.h"
#include "cli_process.h"
#include "fft_floor.h"
#include "scaling/tone_scaling.h"
#include "support/error.h"
#include "support/parallel_tasks.h"
#include "synthetic_photo.h"

namespace {

using namespace orvex;
using bench::LoadAverage;
using bench::Median;
using bench::ParseSizes;
using Clock = std::chrono::steady_clock;

// Times the spectral comparison pass and prints Markdown tables: against the exact engine on
// squares of several sizes, against a floor of plain convolutions, in single against double
// precision, and inside whole orvex-cli jobs. Run takes its settings from ParseOptions and goes
// through these sections in that order. MeasurePass repeats TimedPass in child processes and
// returns a median time and a peak, while CompareResults and the precision check compute their
// results in the parent, outside the timed runs. A step that fails throws Error, which Run does
// not catch, so no figure is printed for an incomplete pass.
constexpr int kConvolutions = 3 * 256;  // every level of every channel

struct Options {
  std::string image = ORVEX_BENCH_DEFAULT_IMAGE;
  // Kept in ascending order, since Run reads the crossover off the sequence of results; a list
  // given with --crossover-sizes has to ascend as well.
  std::vector<int> crossover_sizes = {96, 128, 160, 192, 224, 256};
  int runs = 3;
  // Handed unchanged to the passes and to orvex-cli; only the heading and the floor use the count
  // that ThreadsFor makes of it.
  int threads = 0;
  // Adds the 2000x2000 row to the floor table and runs the 4000x3000 full job, which otherwise
  // gets a placeholder row.
  bool large = false;
};

Options ParseOptions(int argc, char** argv) {
  Options options;
  // Value() is called only for options that take one, so --large leaves the next argument to the
  // loop. A run count below 1 becomes 1, so that every median has at least one time; text that
  // std::stoi cannot parse throws.
  for (bench::OptionReader read(argc, argv); read.Next();) {
    const std::string& argument = read.name();
    if (argument == "--image") options.image = read.Value();
    else if (argument == "--crossover-sizes") options.crossover_sizes = ParseSizes(read.Value());
    else if (argument == "--runs") options.runs = std::max(1, std::stoi(read.Value()));
    else if (argument == "--threads") options.threads = std::stoi(read.Value());
    else if (argument == "--large") options.large = true;
    else
      throw Error("unknown option " + argument +
                  " (known: --image FILE --crossover-sizes 96,128 --runs N --threads N --large)");
  }
  return options;
}

// ---------------------------------------------------------------- passes

constexpr float kSlope5 = static_cast<float>(1.0 / 5);

// Seconds of one pass, or -1 when the pass does not complete. The precision reaches only the
// spectral branch; with another engine it has no effect.
double TimedPass(AppearanceEngine engine, const FloatPlaneSet& input, int threads,
                 SpectralPrecision precision = SpectralPrecision::Single) {
  const int width = input.width();
  const int height = input.height();
  FloatPlaneSet output(width, height);
  DistanceTable weights(width, height);
  // The same surround and Alfa as in CompareResults and in the geometry and precision sections of
  // Run, so that all the figures describe one kind of pass.
  FillDistanceTable(kDistanceSurroundSilentSurround, 0.01f, weights);
  NullLogSink log;
  CancellationToken cancel;
  const PassContext context{log, cancel, threads};
  // The planes and the weights exist by now, so only the pass itself is counted.
  const auto start = Clock::now();
  const bool done =
      engine == AppearanceEngine::Spectral
          ? ComputeVisualAppearanceSpectral(input, output, width, height, Shape::Slope, kSlope5,
                                            weights, context, precision)
          : ComputeVisualAppearance(engine, input, output, width, height, Shape::Slope, kSlope5,
                                    weights, context);
  // A steady clock never runs backwards, so a negative value cannot be mistaken for a time;
  // MeasurePass turns it into an Error.
  if (!done) return -1;
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The median is in seconds; the peak is the highest of the runs, not their median.
struct Timing {
  double median = 0;
  double peak_megabytes = 0;
};

Timing MeasurePass(AppearanceEngine engine, const FloatPlaneSet& input, const Options& options,
                   SpectralPrecision precision = SpectralPrecision::Single) {
  std::vector<double> seconds;
  Timing timing;
  for (int run = 0; run < options.runs; ++run) {
    // The pass's output stays behind in the child and only the measurement comes back, which is
    // why the comparisons of results compute their passes anew.
    const auto measured = bench::MeasureInChild([&] { return TimedPass(engine, input, options.threads, precision); });
    // Covers both a child that delivered no measurement and a pass that returned -1.
    if (!measured || measured->seconds < 0) throw Error("a benchmark run failed");
    seconds.push_back(measured->seconds);
    // Runs of 1.0, 1.2 and 1.1 s with peaks of 210, 230 and 220 MB give a median of 1.1 s and a
    // peak of 230 MB.
    timing.peak_megabytes = std::max(timing.peak_megabytes, measured->peak_megabytes);
  }
  timing.median = Median(seconds);
  return timing;
}

// How the result images of the two engines differ (linear scaling), computed once
// outside the timed runs.
struct ResultDifference {
  // A fraction from 0 to 1 of all channel values, not of pixels; Run prints it as a percentage.
  double share = 0;
  int largest = 0;
};

ResultDifference CompareResults(const FloatPlaneSet& input) {
  const int width = input.width();
  const int height = input.height();
  DistanceTable weights(width, height);
  FillDistanceTable(kDistanceSurroundSilentSurround, 0.01f, weights);
  NullLogSink log;
  CancellationToken cancel;
  // The thread count of the options is not used here, as nothing in this function is timed.
  const PassContext context{log, cancel, 0};
  // Index 0 holds the exact engine's levels and index 1 the spectral engine's. Both go through the
  // same linear scaling, so the comparison is between integer levels and not between raw
  // appearance values.
  std::array<IntPlaneSet, 2> results{IntPlaneSet(width, height), IntPlaneSet(width, height)};
  for (int e = 0; e < 2; ++e) {
    FloatPlaneSet appearance(width, height);
    if (!ComputeVisualAppearance(e == 0 ? AppearanceEngine::Exact : AppearanceEngine::Spectral, input,
                                 appearance, width, height, Shape::Slope, kSlope5, weights, context))
      throw Error("a benchmark run failed");
    ScaleLinear(appearance, results[static_cast<std::size_t>(e)], width, height);
  }
  ResultDifference difference;
  long long differing = 0;
  for (int c = 0; c < 3; ++c)
    for (int x = 0; x < width; ++x)
      for (int y = 0; y < height; ++y) {
        const int d = std::abs(results[0].at(c, x, y) - results[1].at(c, x, y));
        // The comparison adds 1 for each channel value that differs, by whatever amount.
        differing += d != 0;
        difference.largest = std::max(difference.largest, d);
      }
  // The leading 3.0 makes the whole product a double, so a large picture does not overflow int. On
  // a 96x96 square there are 27648 values; 3 differing ones give 0.000109, printed as 0.0109 %.
  difference.share = static_cast<double>(differing) / (3.0 * width * height);
  return difference;
}

// The time of 768 convolutions of the padded size 2W x 2H (the full kernel), from a few
// rounds of one convolution per thread.
double FloorSeconds(int width, int height, int threads, int rounds, double* plan_seconds) {
  // The sides are doubled here, so callers pass the picture's own size: 600x400 is measured as
  // 1200x800.
  const bench::FloorMeasurement floor = bench::MeasureConvolutionFloor(2 * width, 2 * height, threads, rounds);
  // The job table has no column for planning and passes nullptr.
  if (plan_seconds) *plan_seconds = floor.plan_seconds;
  // One round does one convolution per thread, and a last, partly filled round still takes a full
  // round's time. With 10 threads 76.8 becomes 77 rounds; without the cast the integer division
  // would give 76 before std::ceil could round up.
  return floor.seconds_per_round * std::ceil(static_cast<double>(kConvolutions) / threads);
}

// ---------------------------------------------------------------- whole jobs

struct JobCase {
  const char* name;
  int width;
  int height;
  // Goes into the command line as it stands. The first entry must remain the mode, because Run
  // compares it with --full to decide whether the job gets a floor.
  std::vector<std::string> options;
  // The targets are only printed beside the measured figures; missing one changes neither the flow
  // nor the exit code.
  double target_seconds;
  double target_megabytes;  // 0: none
  // Needs --large to run at all, and then runs once instead of options.runs times.
  bool large;
};

// ---------------------------------------------------------------- report

int Run(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  const FloatPlaneSet photo = bench::LoadPhoto(options.image);
  const int threads = ThreadsFor(options.threads);

  std::printf("Spectral engine on %s (%dx%d); Slope 5, Alfa 0.01; medians of %d runs\n", options.image.c_str(),
              photo.width(), photo.height(), options.runs);
  std::printf("%s; %d threads; cores %u; load average %s\n\n", fftwf_version, threads,
              std::thread::hardware_concurrency(), LoadAverage().c_str());

  // Where spectral overtakes exact.
  std::printf("## Crossover (squares cut from the photograph)\n\n");
  std::printf("| size | exact s | spectral s | exact / spectral | result channels differing (linear) | largest level difference |\n"
              "|---|---|---|---|---|---|\n");
  int measured_crossover = 0;  // 0: spectral not faster from any size on
  for (int size : options.crossover_sizes) {
    const FloatPlaneSet input = bench::SquareFromPhoto(photo, size);
    // A size for which the photograph yields an empty square gets no row and leaves the crossover
    // as it was.
    if (input.width() == 0) continue;
    const double exact = MeasurePass(AppearanceEngine::Exact, input, options).median;
    const double spectral = MeasurePass(AppearanceEngine::Spectral, input, options).median;
    const ResultDifference difference = CompareResults(input);
    std::printf("| %dx%d | %.3f | %.3f | %.2f | %.4f %% | %d |\n", size, size, exact, spectral,
                exact / spectral, 100.0 * difference.share, difference.largest);
    // A redirected stdout is buffered in blocks; flushing shows each row before the next long
    // measurement begins.
    std::fflush(stdout);
    // Keeps the first size of the last unbroken stretch in which spectral wins. If it wins at 128,
    // loses at 160 and wins from 192 on, the value goes 128, 0, 192. A tie counts as a loss.
    if (spectral < exact && measured_crossover == 0) measured_crossover = size;
    if (spectral >= exact) measured_crossover = 0;
  }
  // For display only, since the threshold is a pixel count and need not be a square: a count of
  // 20000 would be shown as 141x141.
  const int auto_side = static_cast<int>(std::lround(std::sqrt(static_cast<double>(kSpectralCrossoverPixels))));
  const std::string crossover_text =
      measured_crossover > 0 ? std::to_string(measured_crossover) + "x" + std::to_string(measured_crossover)
                             : "not within these sizes";
  std::printf("\nspectral faster from: %s; auto takes spectral from %lld pixels (%dx%d)\n\n",
              crossover_text.c_str(), kSpectralCrossoverPixels, auto_side, auto_side);

  // The pass against the floor, and the two precisions.
  std::printf("## Pass against the FFT floor (photo enlarged with grain)\n\n");
  std::printf("floor: %d convolutions of the padded size 2W x 2H, forward + product + inverse, "
              "FFTW single precision, measured plans (planning not counted), one per thread\n\n",
              kConvolutions);
  std::printf("| image | weights kept (reach) | padded | spectral s | peak MB | floor s | floor plan s | spectral / floor |\n"
              "|---|---|---|---|---|---|---|---|\n");
  std::vector<std::pair<int, int>> pass_sizes = {{600, 400}, {1000, 1000}};
  if (options.large) pass_sizes.push_back({2000, 2000});
  for (const auto& [width, height] : pass_sizes) {
    const FloatPlaneSet input = bench::EnlargedPhoto(photo, width, height);
    const Timing spectral = MeasurePass(AppearanceEngine::Spectral, input, options);
    double plan = 0;
    // Fewer rounds above two million pixels, where each one is costly: 2000x2000 gets 3 and
    // 1000x1000 gets 9.
    const double floor = FloorSeconds(width, height, threads, width * height > 2'000'000 ? 3 : 9, &plan);
    DistanceTable weights(width, height);
    FillDistanceTable(kDistanceSurroundSilentSurround, 0.01f, weights);
    // Worked out again from an equal table, because the timed pass returns no geometry. The floor
    // uses the full 2W x 2H whatever padding is reported here, so the last column compares
    // different transform sizes when the two differ.
    const SpectralGeometry g = SpectralGeometryFor(weights, width, height, Shape::Slope, kSlope5);
    std::printf("| %dx%d | %d x %d | %dx%d | %.2f | %.0f | %.2f | %.2f | %.2f |\n", width, height, g.reach_x,
                g.reach_y, g.padded_x, g.padded_y, spectral.median, spectral.peak_megabytes, floor, plan,
                spectral.median / floor);
    std::fflush(stdout);
  }
  {
    const FloatPlaneSet input = bench::EnlargedPhoto(photo, 600, 400);
    const double single = MeasurePass(AppearanceEngine::Spectral, input, options).median;
    // The time of the double-precision pass, not a doubled time.
    const double twice = MeasurePass(AppearanceEngine::Spectral, input, options, SpectralPrecision::Double).median;
    FloatPlaneSet a(600, 400);
    FloatPlaneSet b(600, 400);
    DistanceTable weights(600, 400);
    FillDistanceTable(kDistanceSurroundSilentSurround, 0.01f, weights);
    NullLogSink log;
    CancellationToken cancel;
    const PassContext context{log, cancel, options.threads};
    if (!ComputeVisualAppearanceSpectral(input, a, 600, 400, Shape::Slope, kSlope5, weights, context) ||
        !ComputeVisualAppearanceSpectral(input, b, 600, 400, Shape::Slope, kSlope5, weights, context,
                                         SpectralPrecision::Double))
      throw Error("a benchmark run failed");
    double largest = 0;
    double difference = 0;
    for (int c = 0; c < 3; ++c)
      for (std::size_t i = 0; i < a.channel(c).values().size(); ++i) {
        // The double-precision result serves as the reference. The largest deviation is set
        // against the largest magnitude of the whole picture, not value by value: 0.0002 against
        // 500 prints as 4e-07.
        largest = std::max(largest, static_cast<double>(std::fabs(b.channel(c).values()[i])));
        difference = std::max(difference, static_cast<double>(std::fabs(a.channel(c).values()[i] - b.channel(c).values()[i])));
      }
    std::printf("\n600x400, single against double precision: %.2f s against %.2f s (double / single %.2f); "
                "largest difference %.2g of the largest magnitude\n\n",
                single, twice, twice / single, difference / largest);
  }

  // Whole jobs through the command line.
  std::printf("## Whole jobs through orvex-cli (loading and saving included), engine auto\n\n");
  std::printf("| job | seconds | peak MB | target | floor s (768 convolutions) | seconds / floor |\n|---|---|---|---|---|---|\n");
  // The process id keeps benchmarks that run at the same time out of each other's files.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("orvex_spectral_bench_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::vector<JobCase> jobs = {
      {"full image 1000x1000, Slope 5", 1000, 1000, {"--full", "--slope", "5"}, 12, 0, false},
      {"full image 4000x3000, Slope 5", 4000, 3000, {"--full", "--slope", "5"}, 240, 3072, true},
      {"sub-sampled by 8, 4000x3000, Slope 5", 4000, 3000, {"--subsample", "8", "--slope", "5"}, 3, 0, false},
  };
  for (const JobCase& job : jobs) {
    if (job.large && !options.large) {
      std::printf("| %s | (run with --large) | | | | |\n", job.name);
      continue;
    }
    const std::string file = (dir / ("photo_" + std::to_string(job.width) + "x" + std::to_string(job.height) + ".bmp")).string();
    // Files are named by size, so with --large the sub-sampled job reuses the 4000x3000 bitmap of
    // the full job before it.
    if (!std::filesystem::exists(file)) bench::SaveAsBitmap(bench::EnlargedPhoto(photo, job.width, job.height), file);
    std::vector<std::string> arguments = {"--quiet", "--threads", std::to_string(options.threads)};
    arguments.insert(arguments.end(), job.options.begin(), job.options.end());
    arguments.push_back(file);
    std::vector<double> seconds;
    double peak = 0;
    const int runs = job.large ? 1 : options.runs;
    for (int run = 0; run < runs; ++run) {
      const testing::ChildOutcome measured = testing::RunCli(arguments);
      if (!measured.exited || measured.exit_code != 0)
        throw Error(std::string("orvex-cli failed on ") + job.name + ": " + testing::Describe(measured));
      seconds.push_back(measured.wall_seconds);
      peak = std::max(peak, measured.peak_megabytes);
    }
    const double median = Median(seconds);
    std::string target = "<= " + std::to_string(static_cast<int>(job.target_seconds)) + " s";
    if (job.target_megabytes > 0) target += ", <= " + std::to_string(static_cast<int>(job.target_megabytes)) + " MB";
    std::string floor_text = "-";
    std::string ratio = "-";
    // A sub-sampled job compares on a grid reduced by its factor, so 768 convolutions of the full
    // size would be no floor for it; its two columns keep the dash.
    if (job.options.front() == "--full") {
      const double floor = FloorSeconds(job.width, job.height, threads, job.large ? 2 : 5, nullptr);
      // std::to_string writes six decimals and substr cuts without rounding: 12.345678 becomes
      // 12.345.
      floor_text = std::to_string(floor).substr(0, 6);
      ratio = std::to_string(median / floor).substr(0, 5);
    }
    std::printf("| %s | %.2f | %.0f | %s | %s | %s |\n", job.name, median, peak, target.c_str(),
                floor_text.c_str(), ratio.c_str());
    std::fflush(stdout);
  }
  std::filesystem::remove_all(dir);
  std::printf("\nload average after the runs: %s\n", LoadAverage().c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return orvex::bench::RunReportingErrors("orvex_spectral_bench", Run, argc, argv);
}
