// The grid engine's figures: the pass step by step at 1, 4, 12 and 48 megapixels, and
// whole jobs through orvex-cli (loading and saving included) with their peak memory,
// beside the spectral engine where it finishes in reasonable time and beside the
// sub-sampled job of the same picture. Every run is a child process of its own, so that
// each peak is its own and every run pays for its fresh memory as a real job does.
//
// The pictures are made here, not stored: a photograph resampled bilinearly to each size
// with a grain of +-3 levels (synthetic_photo.h), written to a temporary directory.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "appearance/engine_choice.h"
#include "appearance/grid_engine.h"
#include "bench_photo.h"
#include "bench_report.h"
#include "cli_process.h"
#include "support/error.h"
#include "support/parallel_tasks.h"
#include "synthetic_photo.h"

namespace {

using namespace orvex;
using bench::LoadAverage;
using bench::Median;
using Clock = std::chrono::steady_clock;

// A picture to resample the photograph to; the name is for the tables, and --sizes is matched
// against the rounded pixel count.
struct PictureSize {
  const char* name;
  int width;
  int height;
};

constexpr PictureSize kSizes[] = {
    {"1 MP", 1152, 864}, {"4 MP", 2304, 1728}, {"12 MP", 4000, 3000}, {"48 MP", 8000, 6000}};

struct Options {
  std::string image = ORVEX_BENCH_DEFAULT_IMAGE;
  std::vector<int> megapixels = {1, 4, 12, 48};
  int runs = 3;
  int threads = 0;
  double alfa = 0.01;
  // Full-size spectral jobs are run up to this size; larger pictures go without that row.
  int spectral_up_to = 4;  // megapixels
  // A positive number forces that cell in the step-by-step table; the crossover table does not use
  // it.
  int cell = 0;            // 0: the rule's
  bool jobs = true;
  // Sides in pixels of the squares on which the engines are compared, once for every value of
  // crossover_alfas. An empty list of those values skips the whole section.
  std::vector<int> crossover_sizes = {64, 96, 128, 160, 192, 256, 384};
  std::vector<double> crossover_alfas = {0.01, 0.05};
};

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (bench::OptionReader read(argc, argv); read.Next();) {
    const std::string& argument = read.name();
    if (argument == "--image")
      options.image = read.Value();
    else if (argument == "--sizes")
      options.megapixels = bench::ParseSizes(read.Value());
    else if (argument == "--runs")
      options.runs = std::max(1, std::stoi(read.Value()));
    else if (argument == "--threads")
      options.threads = std::stoi(read.Value());
    else if (argument == "--alfa")
      options.alfa = std::stod(read.Value());
    else if (argument == "--spectral-up-to")
      options.spectral_up_to = std::stoi(read.Value());
    else if (argument == "--cell")
      options.cell = std::stoi(read.Value());
    else if (argument == "--passes-only")
      options.jobs = false;
    else if (argument == "--crossover-sizes")
      options.crossover_sizes = bench::ParseSizes(read.Value());
    else if (argument == "--no-crossover")
      options.crossover_alfas.clear();
    else if (argument == "--crossover-alfas") {
      // The defaults are dropped first, so the given list replaces them. ParseSizes reads whole
      // numbers, hence thousandths: 10,50 becomes 0.01 and 0.05.
      options.crossover_alfas.clear();
      for (int permille : bench::ParseSizes(read.Value()))
        options.crossover_alfas.push_back(permille / 1000.0);
    } else
      throw Error("unknown option " + argument +
                  " (known: --image FILE --sizes 1,4,12,48 --runs N --threads N --alfa A "
                  "--spectral-up-to MP --cell N --passes-only --crossover-sizes 64,128 "
                  "--crossover-alfas 10,50 (thousandths) --no-crossover)");
  }
  return options;
}

// ---------------------------------------------------------------- children

// User and system time of this process so far, every thread.
double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto to_seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6;
  };
  return to_seconds(usage.ru_utime) + to_seconds(usage.ru_stime);
}

struct ChildRun {
  // The slots have no names: each job decides what it puts where, and the code that prints its
  // medians must use the same order. Unused slots stay 0.
  std::array<double, 8> values{};  // what the child reported
  // Includes whatever the child prepares before its pass, so the pass tables use the time in
  // values[0] instead.
  double seconds = 0;              // wall clock, fork to exit
  double cpu_seconds = 0;
  double peak_megabytes = 0;
  bool succeeded = false;
};

// Runs `work` in a forked child and brings back its eight numbers through a pipe, with the time,
// CPU and memory of the whole child. Failure is reported in `succeeded`, not thrown; Measure acts
// on it.
template <typename Work>
ChildRun InChild(Work work) {
  ChildRun run;
  int channel[2];
  if (pipe(channel) != 0) return run;
  const auto start = Clock::now();
  const pid_t child = fork();
  if (child < 0) return run;
  if (child == 0) {
    close(channel[0]);
    // `work` may also leave by _exit(1). Nothing is written then, and the parent sees both a short
    // read and a non-zero status.
    const std::array<double, 8> values = work();
    _exit(write(channel[1], values.data(), sizeof values) == sizeof values ? 0 : 1);
  }
  // The parent has to give up its own write end, or the read below would not see the end of the
  // pipe when the child dies early.
  close(channel[1]);
  const bool received = read(channel[0], run.values.data(), sizeof run.values) == sizeof run.values;
  close(channel[0]);
  int status = 0;
  rusage usage{};
  // wait4 gives the usage of this one child, where getrusage for children would mix in the earlier
  // runs.
  if (wait4(child, &status, 0, &usage) != child) return run;
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const auto to_seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6;
  };
  run.cpu_seconds = to_seconds(usage.ru_utime) + to_seconds(usage.ru_stime);
  // Linux counts ru_maxrss in kilobytes, so 2048 becomes 2 MB.
  run.peak_megabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;
  run.succeeded = received && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

// A whole job through orvex-cli, measured as a child run is.
ChildRun RunCli(const std::vector<std::string>& arguments) {
  const testing::ChildOutcome job = testing::RunCli(arguments);
  // Printed here because the exception Measure throws for a failed run does not say what went
  // wrong.
  if (!job.exited || job.exit_code != 0) std::fprintf(stderr, "%s\n", testing::Describe(job).c_str());
  // `values` stays at zero, since a whole job reports no steps.
  ChildRun run;
  run.seconds = job.wall_seconds;
  run.cpu_seconds = job.cpu_seconds;
  run.peak_megabytes = job.peak_megabytes;
  run.succeeded = job.exited && job.exit_code == 0;
  return run;
}

// ---------------------------------------------------------------- report

struct Medians {
  double seconds = 0;
  double cpu_seconds = 0;
  // The largest peak of the runs, unlike the medians around it.
  double peak_megabytes = 0;
  std::array<double, 8> values{};
};

// Repeats `work`, which returns a ChildRun from either InChild or RunCli, and reduces the runs to
// one set of figures. `runs` must be at least 1, as Median needs a value; ParseOptions sees to
// that.
template <typename Work>
Medians Measure(int runs, Work work) {
  std::vector<double> seconds, cpu;
  std::array<std::vector<double>, 8> values;
  Medians m;
  for (int r = 0; r < runs; ++r) {
    const ChildRun run = work();
    if (!run.succeeded) throw Error("a benchmark run failed");
    seconds.push_back(run.seconds);
    cpu.push_back(run.cpu_seconds);
    // Each slot gathers its own list, so its median is taken apart from the others and may come
    // from a different run.
    for (std::size_t i = 0; i < values.size(); ++i) values[i].push_back(run.values[i]);
    m.peak_megabytes = std::max(m.peak_megabytes, run.peak_megabytes);
  }
  m.seconds = Median(seconds);
  m.cpu_seconds = Median(cpu);
  for (std::size_t i = 0; i < values.size(); ++i) m.values[i] = Median(values[i]);
  return m;
}

int Run(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  const FloatPlaneSet photo = bench::LoadPhoto(options.image);
  std::printf(
      "Grid engine on %s (%dx%d) resampled with grain; Slope 5, WP+GW, Alfa %g; medians of %d "
      "runs\n",
      options.image.c_str(), photo.width(), photo.height(), options.alfa, options.runs);
  std::printf("%d threads; cores %u; load average %s\n\n", ThreadsFor(options.threads),
              std::thread::hardware_concurrency(), LoadAverage().c_str());

  // The process id keeps benchmarks that run at the same time out of each other's files.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("orvex_grid_bench_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::vector<PictureSize> sizes;
  // Matches by rounded megapixels: 1152 x 864 is 995328 pixels and answers to 1. The order of
  // --sizes is kept, and a number that fits no entry adds nothing.
  for (int mp : options.megapixels)
    for (const PictureSize& s : kSizes)
      if (std::lround(s.width * static_cast<double>(s.height) / 1e6) == mp) sizes.push_back(s);

  // Where `auto` should switch: the pass of each engine on squares cut from the photograph.
  if (!options.crossover_alfas.empty()) {
    std::printf("## Crossover: the pass on squares cut from the photograph, Slope 5\n\n");
    std::printf(
        "| size | alfa | cell | exact s | spectral s | grid s | exact / grid | spectral / grid |\n"
        "|---|---|---|---|---|---|---|---|\n");
    for (double alfa : options.crossover_alfas)
      for (int size : options.crossover_sizes) {
        const FloatPlaneSet input = bench::SquareFromPhoto(photo, size);
        // The photograph is too small for this square, so the size gets no row.
        if (input.width() == 0) continue;
        // Median seconds of one engine's pass on this square. Output planes and weights are made
        // inside the child but before its clock starts, so they do not count.
        const auto pass = [&](AppearanceEngine engine) {
          return Measure(options.runs,
                         [&] {
                           // The return type is spelled out because a lambda cannot deduce one
                           // from the braced list it returns.
                           return InChild([&]() -> std::array<double, 8> {
                             FloatPlaneSet output(size, size);
                             DistanceTable weights(size, size);
                             FillDistanceTable(kDistanceSurroundSilentSurround,
                                               static_cast<float>(alfa), weights);
                             NullLogSink log;
                             CancellationToken cancel;
                             const auto start = Clock::now();
                             if (!ComputeVisualAppearance(
                                     engine, input, output, size, size, Shape::Slope, 0.2f, weights,
                                     PassContext{log, cancel, options.threads}))
                               _exit(1);
                             return {std::chrono::duration<double>(Clock::now() - start).count()};
                           });
                         })
              .values[0];
        };
        // A second table, made in this process, just to learn which cell the rule gives for the
        // row. An empty answer is shown as "- (spectral)".
        DistanceTable weights(size, size);
        FillDistanceTable(kDistanceSurroundSilentSurround, static_cast<float>(alfa), weights);
        const std::optional<int> cell = GridCellForWeights(weights, size, size);
        const double exact = pass(AppearanceEngine::Exact);
        const double spectral = pass(AppearanceEngine::Spectral);
        const double grid = pass(AppearanceEngine::Grid);
        // The temporary string behind c_str() lives until the end of this full expression, so
        // printf can still read it.
        std::printf("| %dx%d | %g | %s | %.3f | %.3f | %.3f | %.2f | %.2f |\n", size, size, alfa,
                    cell ? std::to_string(*cell).c_str() : "- (spectral)", exact, spectral, grid,
                    exact / grid, spectral / grid);
        std::fflush(stdout);
      }
    std::printf("\n");
  }

  // The pass alone, in a child per run: the input planes are made before the clock starts.
  std::printf("## The pass, step by step (in-process, outside the job)\n\n");
  std::printf(
      "| picture | cell | seconds | CPU s | peak MB | set-up | splat | convolutions | curves | "
      "slice |\n"
      "|---|---|---|---|---|---|---|---|---|---|\n");
  for (const PictureSize& s : sizes) {
    const Medians m = Measure(options.runs, [&] {
      return InChild([&]() -> std::array<double, 8> {
        // The child makes its own picture, so the picture's memory counts in the peak while its
        // making stays out of the timed pass.
        const FloatPlaneSet input = bench::EnlargedPhoto(photo, s.width, s.height);
        FloatPlaneSet output(s.width, s.height);
        DistanceTable weights(s.width, s.height);
        FillDistanceTable(kDistanceSurroundSilentSurround, static_cast<float>(options.alfa),
                          weights);
        // The forced cell goes before the rule's. Where the rule has none, the 0 makes the child
        // exit with status 1, and Measure then ends the benchmark with an exception.
        const int cell = options.cell > 0
                             ? options.cell
                             : GridCellForWeights(weights, s.width, s.height).value_or(0);
        if (cell == 0) _exit(1);
        NullLogSink log;
        CancellationToken cancel;
        GridStepSeconds steps;
        // CpuSeconds covers the process from its start, so the difference taken after the pass
        // leaves out resampling the picture and filling the table.
        const double cpu_before = CpuSeconds();
        const auto start = Clock::now();
        if (!ComputeVisualAppearanceGridWithCell(
                input, output, s.width, s.height, Shape::Slope, 0.2f, weights,
                PassContext{log, cancel, options.threads}, cell, &steps))
          _exit(1);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        // Slot order: 0 pass seconds, 1 set-up, 2 splat, 3 convolutions, 4 curves, 5 CPU seconds,
        // 6 cell, 7 slice. The row printed below picks its columns by these numbers, so the two
        // must change together.
        return {seconds,
                steps.setup,
                steps.splat,
                steps.convolve,
                steps.curves,
                CpuSeconds() - cpu_before,
                static_cast<double>(cell),
                steps.slice};
      });
    });
    const double pass = m.values[0];
    // Shares are each step's median over the median pass: 0.5 s of 2 s prints 25 %. As the medians
    // are independent, the shares need not add up to 100.
    std::printf(
        "| %s %dx%d | %.0f | %.2f | %.2f | %.0f | %.0f %% | %.0f %% | %.0f %% | %.0f %% | %.0f %% |\n",
        s.name, s.width, s.height, m.values[6], pass, m.values[5], m.peak_megabytes,
        100 * m.values[1] / pass, 100 * m.values[2] / pass, 100 * m.values[3] / pass,
        100 * m.values[4] / pass, 100 * m.values[7] / pass);
    std::fflush(stdout);
  }

  if (!options.jobs) return 0;

  // Whole jobs.
  std::printf("\n## Whole jobs through orvex-cli (loading and saving included)\n\n");
  std::printf(
      "| picture | job | seconds | CPU s | peak MB | seconds / grid's "
      "|\n|---|---|---|---|---|---|\n");
  for (const PictureSize& s : sizes) {
    const std::string file =
        (dir / (std::to_string(s.width) + "x" + std::to_string(s.height) + ".bmp")).string();
    bench::SaveAsBitmap(bench::EnlargedPhoto(photo, s.width, s.height), file);
    const std::string alfa = std::to_string(options.alfa);
    // Builds one command line: the settings common to the jobs, then the job's own options, then
    // the picture. The vector is taken by value, so each call extends its own copy.
    const auto job = [&](std::vector<std::string> arguments) {
      arguments.insert(arguments.begin(), {"--quiet", "--threads", std::to_string(options.threads),
                                           "--alfa", alfa, "--slope", "5", "--scaling", "wpgw"});
      arguments.push_back(file);
      return Measure(options.runs, [&] { return RunCli(arguments); });
    };
    // Measured before the other jobs because `row` divides by its seconds; its own row therefore
    // shows 1.00.
    const Medians grid = job({"--full", "--engine", "grid"});
    const auto row = [&](const char* what, const Medians& m) {
      std::printf("| %s %dx%d | %s | %.2f | %.2f | %.0f | %.2f |\n", s.name, s.width, s.height,
                  what, m.seconds, m.cpu_seconds, m.peak_megabytes, m.seconds / grid.seconds);
      std::fflush(stdout);
    };
    row("full, grid", grid);
    row("full, auto", job({"--full", "--engine", "auto"}));
    row("sub-sampled by 8, auto", job({"--subsample", "8", "--engine", "auto"}));
    // The sub-sampled job as it ran before the grid engine: spectral on its small grid.
    row("sub-sampled by 8, spectral", job({"--subsample", "8", "--engine", "spectral"}));
    // The 1.1 leaves room above the nominal size. With the default 4 the limit is 4.4 million
    // pixels, which lets 2304 x 1728 (3981312) through and keeps 4000 x 3000 out.
    if (s.width * static_cast<double>(s.height) <= options.spectral_up_to * 1.1e6)
      row("full, spectral", job({"--full", "--engine", "spectral"}));
    // Removed before the next size is written, so the directory holds one of these bitmaps at a
    // time.
    std::filesystem::remove(file);
  }
  std::filesystem::remove_all(dir);
  std::printf("\nload average after the runs: %s\n", LoadAverage().c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return orvex::bench::RunReportingErrors("orvex_grid_bench", Run, argc, argv);
}
