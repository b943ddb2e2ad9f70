// How many 12-megapixel JPEGs one machine enhances in an hour through orvex-cli over a
// list, at full resolution and sub-sampled, with one process or several sharing the list
// (--shard k/P), and what N machines would give; with --baseline, the same runs of a
// second orvex-cli (another build, today's main) in turn with this build's, so that both
// meet the same load.
//
// The photos are photo-like pictures (the sample photographs enlarged with grain,
// synthetic_photo.h) saved as JPEGs of quality 95. Each run starts the P processes at once
// over the same list and ends when the last exits; its photos per hour are the photos over
// that wall time, and its CPU seconds those of all its processes. The work of an archive
// is embarrassingly parallel: machines share nothing but the storage, which every photo
// crosses twice (its source read, its result written), so N machines give N times one
// machine's rate until the storage's bandwidth is spent. The table of N machines takes
// that bandwidth as --storage-mbps.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench_photo.h"
#include "bench_report.h"
#include "child_measure.h"
#include "cli_process.h"
#include "io/picture_file.h"
#include "support/error.h"
#include "synthetic_photo.h"

namespace {

using namespace orvex;
namespace fs = std::filesystem;

struct Options {
  int photos = 6;
  int runs = 3;
  int width = 4000;
  int height = 3000;
  int factor = 8;
  std::vector<int> processes = {1, 2};
  double storage_mbps = 1000;  // the shared storage's bandwidth, MB/s, for the table of N machines
  fs::path baseline;           // a second orvex-cli, run in turn with this build's
};

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (bench::OptionReader read(argc, argv); read.Next();) {
    const std::string& argument = read.name();
    if (argument == "--photos") options.photos = std::max(1, std::stoi(read.Value()));
    else if (argument == "--runs") options.runs = std::max(1, std::stoi(read.Value()));
    else if (argument == "--width") options.width = std::stoi(read.Value());
    else if (argument == "--height") options.height = std::stoi(read.Value());
    else if (argument == "--subsample") options.factor = std::stoi(read.Value());
    else if (argument == "--processes") options.processes = bench::ParseSizes(read.Value());
    else if (argument == "--storage-mbps") options.storage_mbps = std::stod(read.Value());
    else if (argument == "--baseline") options.baseline = read.Value();
    else
      throw Error("unknown option " + argument +
                  " (--photos K --runs R --width W --height H --subsample F --processes 1,2 --storage-mbps B"
                  " --baseline ORVEX-CLI)");
  }
  if (!options.baseline.empty() && !fs::is_regular_file(options.baseline))
    throw Error("--baseline " + options.baseline.string() + ": no such program");
  return options;
}

// An orvex-cli to time: this build's (no path) or the baseline.
struct Program {
  std::string name;
  fs::path path;
};

struct Timing {
  double wall = 0;  // seconds, from the first start to the last end
  double cpu = 0;   // seconds of every process's threads
};

// P processes sharing the list, each its share; throws when one fails. Their log goes
// nowhere, their errors to this process's.
Timing TimeShares(const Program& program, const fs::path& list, const std::vector<std::string>& job_options,
                  int processes, const fs::path& results) {
  fs::remove_all(results);
  testing::CliOptions quiet;
  quiet.program = program.path;
  quiet.standard_output = testing::Stream::Discarded;
  quiet.standard_error = testing::Stream::Inherited;
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::unique_ptr<testing::CliProcess>> children;
  for (int k = 0; k < processes; ++k) {
    std::vector<std::string> arguments = {"--quiet", "--shard", std::to_string(k) + "/" + std::to_string(processes),
                                          "--output-dir", results.string()};
    arguments.insert(arguments.end(), job_options.begin(), job_options.end());
    arguments.insert(arguments.end(), {"--files-from", list.string()});
    children.push_back(std::make_unique<testing::CliProcess>(arguments, quiet));
  }
  bool failed = false;
  Timing timing;
  for (const auto& child : children) {
    const testing::ChildOutcome run = child->Wait();
    failed |= !run.exited || run.exit_code != 0;
    timing.cpu += run.cpu_seconds;
  }
  timing.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (failed) throw Error("an orvex-cli process (" + program.name + ") failed");
  return timing;
}

// The pictures in `folder`, not the hidden records of their sources beside them.
std::vector<fs::path> Pictures(const fs::path& folder) {
  std::vector<fs::path> pictures;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    if (!entry.path().filename().string().starts_with('.')) pictures.push_back(entry.path());
  return pictures;
}

double MeanFileMegabytes(const std::vector<fs::path>& files) {
  double bytes = 0;
  for (const fs::path& file : files) bytes += static_cast<double>(fs::file_size(file));
  return files.empty() ? 0 : bytes / static_cast<double>(files.size()) / 1e6;
}

void MakePhotos(const Options& options, const fs::path& dir) {
  // Made in a child: this process must not start libvips, whose threads a fork does not
  // take along.
  std::fflush(stdout);
  const auto made = bench::MeasureInChild([&] {
    const std::vector<std::string> sources = {ORVEX_BENCH_SAMPLES "/coffee.bmp", ORVEX_BENCH_SAMPLES "/astronaut.bmp"};
    std::ofstream list(dir / "list.txt");
    for (std::size_t s = 0; s < sources.size(); ++s) {
      const fs::path bitmap = dir / "enlarged.bmp";
      bench::SaveAsBitmap(bench::EnlargedPhoto(bench::LoadPhoto(sources[s]), options.width, options.height),
                          bitmap.string());
      const Picture picture = LoadPicture(bitmap.string());
      for (int i = static_cast<int>(s); i < options.photos; i += static_cast<int>(sources.size())) {
        const fs::path photo = dir / "photos" / ("photo" + std::to_string(i) + ".jpg");
        SavePicture(picture, {}, photo.string(), {PictureFormat::Jpeg, 95});
      }
      fs::remove(bitmap);
    }
    for (int i = 0; i < options.photos; ++i) list << (dir / "photos" / ("photo" + std::to_string(i) + ".jpg")).string() << '\n';
    return 0.0;
  });
  if (!made) throw Error("the photos could not be made");
}

int Run(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  const fs::path dir = fs::temp_directory_path() / ("orvex_archive_bench_" + std::to_string(getpid()));
  fs::create_directories(dir / "photos");
  MakePhotos(options, dir);

  std::vector<Program> programs = {{"this build", {}}};
  if (!options.baseline.empty()) programs.push_back({"baseline", options.baseline});
  const double source_megabytes = MeanFileMegabytes(Pictures(dir / "photos"));
  std::printf("Archive throughput: %d photo-like JPEGs of %d x %d (%.1f MB each), quality 95; "
              "medians of %d runs%s\n",
              options.photos, options.width, options.height, source_megabytes, options.runs,
              programs.size() > 1 ? ", this build's and the baseline's in turn" : "");
  if (programs.size() > 1) std::printf("baseline: %s\n", options.baseline.c_str());
  std::printf("load average %s at the start; %ld cores\n\n", bench::LoadAverage().c_str(),
              sysconf(_SC_NPROCESSORS_ONLN));
  std::printf("%-22s %-10s %9s %10s %12s %12s %14s %14s\n", "job", "program", "processes", "seconds", "s / photo",
              "photos / h", "CPU s / photo", "MB/s storage");

  struct Mode {
    std::string name;
    std::vector<std::string> options;
  };
  const std::vector<Mode> modes = {
      {"full resolution", {}},
      {"sub-sampled by " + std::to_string(options.factor), {"--subsample", std::to_string(options.factor)}},
  };
  struct Best {
    std::string mode;
    double photos_per_hour = 0;
    double megabytes_per_photo = 0;
  };
  std::vector<Best> best;
  std::vector<std::string> ratios;
  for (const Mode& mode : modes) {
    Best mode_best{mode.name};
    for (const int processes : options.processes) {
      // Run r of every program, then run r + 1: a change of load meets them alike.
      std::vector<std::vector<Timing>> timings(programs.size());
      double result_megabytes = 0;
      for (int r = 0; r < options.runs; ++r) {
        for (std::size_t p = 0; p < programs.size(); ++p) {
          timings[p].push_back(TimeShares(programs[p], dir / "list.txt", mode.options, processes, dir / "results"));
          const std::vector<fs::path> results = Pictures(dir / "results");
          if (static_cast<int>(results.size()) != options.photos)
            throw Error(programs[p].name + " saved " + std::to_string(results.size()) + " results of " +
                        std::to_string(options.photos));
          result_megabytes = MeanFileMegabytes(results);
        }
      }
      const double megabytes_per_photo = source_megabytes + result_megabytes;
      for (std::size_t p = 0; p < programs.size(); ++p) {
        std::vector<double> walls;
        std::vector<double> cpus;
        for (const Timing& t : timings[p]) {
          walls.push_back(t.wall);
          cpus.push_back(t.cpu);
        }
        const double median = bench::Median(walls);
        const double per_hour = options.photos / median * 3600;
        std::printf("%-22s %-10s %9d %10.2f %12.2f %12.0f %14.2f %14.1f\n", mode.name.c_str(), programs[p].name.c_str(),
                    processes, median, median / options.photos, per_hour, bench::Median(cpus) / options.photos,
                    per_hour / 3600 * megabytes_per_photo);
        if (p == 0 && per_hour > mode_best.photos_per_hour) mode_best = {mode.name, per_hour, megabytes_per_photo};
      }
      if (programs.size() > 1) {
        // Each run against the baseline's run beside it.
        std::vector<double> rate_ratios;
        std::vector<double> cpu_ratios;
        for (int r = 0; r < options.runs; ++r) {
          rate_ratios.push_back(timings[1][static_cast<std::size_t>(r)].wall / timings[0][static_cast<std::size_t>(r)].wall);
          cpu_ratios.push_back(timings[0][static_cast<std::size_t>(r)].cpu / timings[1][static_cast<std::size_t>(r)].cpu);
        }
        char line[200];
        std::snprintf(line, sizeof line, "%-22s %d process%s: photos / h %.2f x the baseline's, CPU seconds %.2f x the baseline's",
                      mode.name.c_str(), processes, processes == 1 ? "" : "es", bench::Median(rate_ratios),
                      bench::Median(cpu_ratios));
        ratios.push_back(line);
      }
    }
    best.push_back(mode_best);
  }
  std::printf("load average %s at the end\n", bench::LoadAverage().c_str());
  if (!ratios.empty()) {
    std::printf("\nThis build against the baseline, medians of the runs' ratios:\n");
    for (const std::string& line : ratios) std::printf("%s\n", line.c_str());
  }

  std::printf("\nN machines like this one (each at this build's best rate above), the storage shared at %.0f MB/s:\n",
              options.storage_mbps);
  std::printf("%-22s %10s %14s %14s %16s\n", "job", "machines", "photos / h", "storage MB/s", "1M photos take");
  for (const Best& b : best) {
    const double per_machine_mbps = b.photos_per_hour / 3600 * b.megabytes_per_photo;
    for (const int machines : {1, 10, 100, 1000}) {
      const double wanted_mbps = machines * per_machine_mbps;
      const double rate = std::min(machines * b.photos_per_hour, options.storage_mbps / b.megabytes_per_photo * 3600);
      std::printf("%-22s %10d %14.0f %14.1f %14.1f h%s\n", b.mode.c_str(), machines, rate,
                  std::min(wanted_mbps, options.storage_mbps), 1e6 / rate,
                  wanted_mbps > options.storage_mbps ? "  (storage-bound)" : "");
    }
  }
  fs::remove_all(dir);
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return orvex::bench::RunReportingErrors("orvex_archive_throughput_bench", Run, argc, argv); }
