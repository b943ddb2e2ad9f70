// A sub-sampled job stage by stage, and the look-up rebuild against its definition.
//
// The stages are those of the batch run, called in this process on a photo-like picture
// (the photograph enlarged with grain, synthetic_photo.h) written to a temporary
// directory: loading, the plane sets, the transfer into planes, block averaging, the
// comparison pass (engine auto) and scaling on the small grid, the rebuild, the transfer
// back and saving. The first run of a process pays for fresh memory that later runs
// reuse, so each run is a child process of its own; rows give the median of the runs.
//
// The rebuild is then timed against the definition computed pixel by pixel in extended
// precision (the oracle of the tests), and their results compared.

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "appearance/distance_table.h"
#include "appearance/visual_appearance.h"
#include "bench_photo.h"
#include "bench_report.h"
#include "child_measure.h"
#include "full_resolution_rebuild_oracle.h"
#include "io/picture.h"
#include "io/picture_file.h"
#include "io/picture_planes.h"
#include "scaling/tone_scaling.h"
#include "subsample/column_rebuild.h"
#include "subsample/full_resolution_rebuild.h"
#include "subsample/subsample_image.h"
#include "support/error.h"
#include "support/log_sink.h"
#include "support/parallel_tasks.h"
#include "synthetic_photo.h"

namespace {

using namespace orvex;
using bench::LoadAverage;
using bench::Median;
using Clock = std::chrono::steady_clock;

// Times a sub-sampled job in two parts. Run first writes one enlarged picture to a temporary
// directory and has one child process per run carry out RunStages, whose times come back through a
// file and are gathered into a median per stage. It then prepares one RebuildInput in the parent
// and times the look-up rebuild on it, with one thread and with the chosen number. Unless
// --no-definition is given, the last rebuilt planes must equal the oracle's exactly, or the exit
// code is 1.
struct Options {
  std::string image = ORVEX_BENCH_DEFAULT_IMAGE;
  int width = 4000;
  int height = 3000;
  int factor = 8;
  int runs = 3;
  int threads = 0;
  bool definition = true;
};

Options ParseOptions(int argc, char** argv) {
  Options options;
  // The factor and the run count are raised to at least 1, since the factor divides the picture's
  // sides and a median needs a value.
  for (bench::OptionReader read(argc, argv); read.Next();) {
    const std::string& argument = read.name();
    if (argument == "--image") options.image = read.Value();
    else if (argument == "--width") options.width = std::stoi(read.Value());
    else if (argument == "--height") options.height = std::stoi(read.Value());
    else if (argument == "--factor") options.factor = std::max(1, std::stoi(read.Value()));
    else if (argument == "--runs") options.runs = std::max(1, std::stoi(read.Value()));
    else if (argument == "--threads") options.threads = std::stoi(read.Value());
    else if (argument == "--no-definition") options.definition = false;
    else
      throw Error("unknown option " + argument +
                  " (known: --image FILE --width N --height N --factor F --runs N --threads N"
                  " --no-definition)");
  }
  return options;
}

double Since(Clock::time_point& start) {
  const Clock::time_point now = Clock::now();
  const double seconds = std::chrono::duration<double>(now - start).count();
  start = now;
  return seconds;
}

// The order is that of the indices RunStages writes to, and the length sizes the arrays and the
// report file; a new stage needs its name and its index changed together.
constexpr std::array<const char*, 9> kStages = {
    "load the file", "plane sets and weights", "picture into planes", "block averaging",
    "comparison pass (auto)", "scaling (WP+GW)", "look-up rebuild", "planes into picture",
    "save the file"};

// One job, stage by stage; the seconds of stage i go to seconds[i]. False when a stage
// fails.
bool RunStages(const std::string& file, const std::string& result, const Options& options,
               std::array<double, kStages.size()>& seconds) {
  const int f = options.factor;
  Clock::time_point start = Clock::now();
  const Picture source = LoadPicture(file);
  seconds[0] = Since(start);
  const int width = source.width();
  const int height = source.height();
  FloatPlaneSet input(width, height);
  FloatPlaneSet original(width, height);
  IntPlaneSet output(width, height);
  // Integer division sets the small grid: 4000x3000 by 8 gives 500x375, and a width of 4001 still
  // gives 500.
  FloatPlaneSet appearance(width / f, height / f);
  DistanceTable weights(width / f, height / f);
  FillDistanceTable(kDistanceSurroundSilentSurround, 0.01f, weights);
  seconds[1] = Since(start);
  CopyPictureToPlanes(source, input, options.threads);
  seconds[2] = Since(start);
  // Works in place: the block means land in the top-left width / f by height / f corner of input,
  // while original keeps the full-resolution levels that the rebuild needs later.
  SubsampleImage(input, input, width, height, f, original, options.threads);
  seconds[3] = Since(start);
  NullLogSink log;
  CancellationToken cancel;
  // The engine gets the small grid's size, so what Auto has to choose for depends on the factor. A
  // pass that does not complete ends the run without a result file.
  if (!ComputeVisualAppearance(AppearanceEngine::Auto, input, appearance, width / f, height / f,
                               Shape::Slope, static_cast<float>(1.0 / 5), weights,
                               {log, cancel, options.threads}))
    return false;
  seconds[4] = Since(start);
  // Fills only the small corner of the full-size output. The rebuild takes these levels as its
  // starting point and replaces them with the whole picture, so it has to come after.
  ScaleWhitePointGrayWorld(appearance, kDefaultMeanGray, output, width / f, height / f);
  seconds[5] = Since(start);
  if (!RebuildFullResolution(f, original, input, output, width, height, options.threads, cancel))
    return false;
  seconds[6] = Since(start);
  // Allocated after stage 6 has been read, so its cost counts towards putting the planes into a
  // picture.
  Picture destination(width, height);
  CopyPlanesToPicture(output, width, height, destination, options.threads);
  seconds[7] = Since(start);
  SavePicture(destination, result);
  seconds[8] = Since(start);
  return true;
}

// The planes that the rebuild starts from, as a job leaves them: the picture's levels,
// its block means, and a tone scale of those.
struct RebuildInput {
  // All three sets have the full picture's size, though block_means and scaled carry meaningful
  // values only in their top-left small grid.
  FloatPlaneSet original;
  FloatPlaneSet block_means;
  IntPlaneSet scaled;
};

RebuildInput PrepareRebuild(const FloatPlaneSet& picture, int factor, int threads) {
  const int width = picture.width();
  const int height = picture.height();
  // The averaging overwrites its input, so it works on a clone and the caller's picture stays
  // intact.
  RebuildInput in{FloatPlaneSet(width, height), picture.Clone(), IntPlaneSet(width, height)};
  SubsampleImage(in.block_means, in.block_means, width, height, factor, in.original, threads);
  // Cuts the mean to an integer, takes three quarters and adds 40, all in integers: 0 gives 40,
  // 101.7 gives 75 + 40 = 115, and 255 gives 191 + 40 = 231. Means between 0 and 255 therefore
  // never reach the clamp.
  for (int c = 0; c < 3; ++c)
    for (int x = 0; x < width / factor; ++x)
      for (int y = 0; y < height / factor; ++y)
        in.scaled.at(c, x, y) =
            std::clamp(static_cast<int>(in.block_means.at(c, x, y)) * 3 / 4 + 40, 0, 255);
  return in;
}

double TimeRebuild(const RebuildInput& in, int factor, int threads, IntPlaneSet& output) {
  // The rebuild overwrites the scaled levels it starts from, so each timing needs a fresh clone;
  // it is made before the clock starts.
  output = in.scaled.Clone();
  CancellationToken cancel;
  Clock::time_point start = Clock::now();
  if (!RebuildFullResolution(factor, in.original, in.block_means, output, output.width(), output.height(),
                      threads, cancel))
    throw Error("the rebuild was cancelled");
  return Since(start);
}

int Run(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  const int threads = ThreadsFor(options.threads);
  const FloatPlaneSet picture =
      bench::EnlargedPhoto(bench::LoadPhoto(options.image), options.width, options.height);

  std::printf("Sub-sampled job, %dx%d photo-like picture from %s, factor %d, Slope 5, WP+GW; "
              "medians of %d runs\n",
              options.width, options.height, options.image.c_str(), options.factor, options.runs);
  std::printf("%d threads; cores %u; rebuild on %s; load average %s\n\n", threads,
              std::thread::hardware_concurrency(), ColumnRebuildTarget(), LoadAverage().c_str());

  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("orvex_subsampled_job_bench_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "photo.bmp").string();
  bench::SaveAsBitmap(picture, file);
  std::array<std::vector<double>, kStages.size()> stage_seconds;
  std::vector<double> totals;
  for (int run = 0; run < options.runs; ++run) {
    // The child fills its own copy of this array; the parent's stays at zero until the report is
    // read back.
    std::array<double, kStages.size()> seconds{};
    // The child reports its stages through a file: MeasureInChild passes one number.
    const std::string report = (dir / "stages").string();
    // The returned number is only a status here, 0 for success and -1 for a failed stage or an
    // unwritten report; the times travel in the file.
    const auto measured = bench::MeasureInChild([&] {
      if (!RunStages(file, (dir / "result.bmp").string(), options, seconds)) return -1.0;
      std::ofstream out(report, std::ios::binary);
      out.write(reinterpret_cast<const char*>(seconds.data()), sizeof seconds);
      return out ? 0.0 : -1.0;
    });
    std::ifstream in(report, std::ios::binary);
    // The status is checked before the read, so a report left by an earlier run is not taken for
    // that of a failed child. A report shorter than the whole array fails too.
    if (!measured || measured->seconds < 0 || !in.read(reinterpret_cast<char*>(seconds.data()), sizeof seconds))
      throw Error("a job run failed");
    double total = 0;
    for (std::size_t i = 0; i < kStages.size(); ++i) {
      stage_seconds[i].push_back(seconds[i]);
      total += seconds[i];
    }
    // The median of the totals need not be the sum of the stage medians. Two stages taking 1 and
    // 5, 2 and 1, then 3 and 3 seconds have medians 2 and 3, but the totals 6, 3 and 6 have the
    // median 6.
    totals.push_back(total);
  }
  std::printf("| stage | s |\n|---|---|\n");
  for (std::size_t i = 0; i < kStages.size(); ++i)
    std::printf("| %s | %.3f |\n", kStages[i], Median(stage_seconds[i]));
  std::printf("| whole job | %.3f |\n\n", Median(totals));
  std::fflush(stdout);
  // The rest works on planes in memory and needs no files.
  std::filesystem::remove_all(dir);

  const RebuildInput in = PrepareRebuild(picture, options.factor, options.threads);
  IntPlaneSet fast;
  std::vector<double> one, all;
  // The one-thread and the threaded rebuild take turns, so a change in the machine's load tends to
  // touch both. The threaded one comes last, so its planes are what fast holds for the comparison
  // below.
  for (int run = 0; run < options.runs; ++run) {
    one.push_back(TimeRebuild(in, options.factor, 1, fast));
    all.push_back(TimeRebuild(in, options.factor, threads, fast));
  }
  // The ratio is the speed-up: 2.0 s on one thread against 0.5 s on all prints 4.00.
  std::printf("rebuild: 1 thread %.3f s, %d threads %.3f s (1 / %d: %.2f)\n", Median(one), threads,
              Median(all), threads, Median(one) / Median(all));
  if (options.definition) {
    // Starts from the same scaled levels as the timed rebuilds.
    IntPlaneSet defined = in.scaled.Clone();
    Clock::time_point start = Clock::now();
    testing::FullResolutionRebuildOracle(options.factor, in.original, in.block_means, defined,
                                  options.width, options.height);
    const double seconds = Since(start);
    bool identical = true;
    // Exact equality with no tolerance. std::equal gets only the start of the second range, which
    // is enough because both sets are clones of in.scaled and so have the same size.
    for (int c = 0; c < 3; ++c)
      identical = identical && std::equal(defined.channel(c).values().begin(),
                                          defined.channel(c).values().end(),
                                          fast.channel(c).values().begin());
    std::printf("definition pixel by pixel in extended precision (one run): %.3f s; "
                "definition / 1 thread %.1f, / %d threads %.1f; results %s\n",
                seconds, seconds / Median(one), threads, seconds / Median(all),
                identical ? "identical" : "DIFFERENT");
    // Lets a script notice a mismatch from the exit code; the closing load average is then not
    // printed.
    if (!identical) return 1;
  }
  std::printf("\nload average after the runs: %s\n", LoadAverage().c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return orvex::bench::RunReportingErrors("orvex_subsampled_job_bench", Run, argc, argv);
}
