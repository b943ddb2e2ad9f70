// Reading and writing a 12-megapixel photo through the photo codec module, against the
// fastest enhancement of the same photo.
//
// Each run is a child process of its own, as a run of orvex-cli is: its first photo
// loads the module and starts libvips ("open"), decodes ("decode"), then reads the photo
// again with everything started ("load again"), and saves the picture in each result
// format. The photo is a photo-like picture (the photograph enlarged with grain,
// synthetic_photo.h) saved as a JPEG of quality 95 unless --image names one. The last
// rows run orvex-cli on the photo, sub-sampled by 8 (the fastest job there is) and, for
// comparison, on the same picture as a bitmap. Rows give medians of the runs.

#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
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
using bench::LoadAverage;
using bench::Median;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

struct Options {
  std::string image;  // empty: a photo-like JPEG made here
  std::string source = ORVEX_BENCH_DEFAULT_IMAGE;
  int width = 4000;
  int height = 3000;
  int runs = 5;
};

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (bench::OptionReader read(argc, argv); read.Next();) {
    const std::string& argument = read.name();
    if (argument == "--image") options.image = read.Value();
    else if (argument == "--width") options.width = std::stoi(read.Value());
    else if (argument == "--height") options.height = std::stoi(read.Value());
    else if (argument == "--runs") options.runs = std::max(1, std::stoi(read.Value()));
    else
      throw Error("unknown option " + argument + " (known: --image FILE --width N --height N --runs N)");
  }
  return options;
}

double Since(Clock::time_point& start) {
  const Clock::time_point now = Clock::now();
  const double seconds = std::chrono::duration<double>(now - start).count();
  start = now;
  return seconds;
}

struct Step {
  const char* name;
  PictureFormat format;  // of a saving step
  int quality;
};

constexpr std::array<Step, 9> kSteps = {{{"open (module, libvips start, header)", PictureFormat::Jpeg, 0},
                                         {"decode", PictureFormat::Jpeg, 0},
                                         {"load again (header and decode)", PictureFormat::Jpeg, 0},
                                         {"save JPEG, quality 95", PictureFormat::Jpeg, 95},
                                         {"save PNG", PictureFormat::Png, 95},
                                         {"save TIFF (deflate)", PictureFormat::Tiff, 95},
                                         {"save WebP, quality 95", PictureFormat::Webp, 95},
                                         {"save BMP (our own encoder)", PictureFormat::Bmp, 95},
                                         {"save JPEG again", PictureFormat::Jpeg, 95}}};

// One run: the seconds of step i go to seconds[i].
void RunSteps(const std::string& photo, const fs::path& dir, std::array<double, kSteps.size()>& seconds) {
  Clock::time_point start = Clock::now();
  PictureReader reader(photo);
  seconds[0] = Since(start);
  const LoadedPicture loaded = reader.Decode();
  seconds[1] = Since(start);
  {
    PictureReader again(photo);
    const LoadedPicture second = again.Decode();
    seconds[2] = Since(start);
  }
  for (std::size_t i = 3; i < kSteps.size(); ++i) {
    start = Clock::now();
    SavePicture(loaded.picture, loaded.extras, (dir / ("result" + std::to_string(i))).string(),
                {kSteps[i].format, kSteps[i].quality});
    seconds[i] = Since(start);
  }
}

int Run(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  const fs::path dir = fs::temp_directory_path() / ("orvex_photo_io_bench_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string bitmap = (dir / "photo.bmp").string();
  std::string photo = options.image;
  // The bitmap, and the JPEG made from it, in a child: this process must not start
  // libvips, whose threads a fork does not take along.
  const auto made = bench::MeasureInChild([&] {
    const Picture picture = [&] {
      if (!options.image.empty()) return LoadPicture(options.image);
      bench::SaveAsBitmap(bench::EnlargedPhoto(bench::LoadPhoto(options.source), options.width, options.height),
                          bitmap);
      return LoadPicture(bitmap);
    }();
    if (options.image.empty()) SavePicture(picture, {}, (dir / "photo.jpg").string(), {PictureFormat::Jpeg, 95});
    SavePicture(picture, bitmap);
    return 0.0;
  });
  if (!made) throw Error("the photo could not be made");
  if (photo.empty()) photo = (dir / "photo.jpg").string();

  PictureReader header(bitmap);
  std::printf("Photo reading and writing, %s (%d x %d, %.1f MB); medians of %d runs, each a process of its own\n",
              options.image.empty() ? "photo-like JPEG of quality 95" : photo.c_str(), header.width(),
              header.height(), static_cast<double>(fs::file_size(photo)) / 1e6, options.runs);
  std::printf("load average %s\n\n", LoadAverage().c_str());

  std::array<std::vector<double>, kSteps.size()> step_seconds;
  std::vector<double> cpu, peak;
  for (int run = 0; run < options.runs; ++run) {
    std::array<double, kSteps.size()> seconds{};
    const std::string report = (dir / "steps").string();
    const auto measured = bench::MeasureInChild([&] {
      RunSteps(photo, dir, seconds);
      std::ofstream out(report, std::ios::binary);
      out.write(reinterpret_cast<const char*>(seconds.data()), sizeof seconds);
      return out ? 0.0 : -1.0;
    });
    std::ifstream in(report, std::ios::binary);
    if (!measured || measured->seconds < 0 || !in.read(reinterpret_cast<char*>(seconds.data()), sizeof seconds))
      throw Error("a run failed");
    for (std::size_t i = 0; i < kSteps.size(); ++i) step_seconds[i].push_back(seconds[i]);
    cpu.push_back(measured->cpu_seconds);
    peak.push_back(measured->peak_megabytes);
  }
  std::printf("| step | s | result MB |\n|---|---|---|\n");
  for (std::size_t i = 0; i < kSteps.size(); ++i) {
    const fs::path result = dir / ("result" + std::to_string(i));
    if (fs::exists(result))
      std::printf("| %s | %.3f | %.2f |\n", kSteps[i].name, Median(step_seconds[i]),
                  static_cast<double>(fs::file_size(result)) / 1e6);
    else
      std::printf("| %s | %.3f | |\n", kSteps[i].name, Median(step_seconds[i]));
  }
  std::printf("| whole run: CPU s, peak MB | %.3f | %.0f MB |\n\n", Median(cpu), Median(peak));
  std::fflush(stdout);

  std::vector<double> photo_job, bitmap_job;
  for (int run = 0; run < options.runs; ++run) {
    const testing::ChildOutcome from_photo =
        testing::RunCli({"--quiet", "--subsample", "8", "--format", "jpeg", photo});
    const testing::ChildOutcome from_bitmap = testing::RunCli({"--quiet", "--subsample", "8", bitmap});
    for (const testing::ChildOutcome* job : {&from_photo, &from_bitmap})
      if (!job->exited || job->exit_code != 0) throw Error("orvex-cli failed: " + testing::Describe(*job));
    photo_job.push_back(from_photo.wall_seconds);
    bitmap_job.push_back(from_bitmap.wall_seconds);
  }
  const double load = Median(step_seconds[0]) + Median(step_seconds[1]);
  std::printf("orvex-cli --subsample 8, the photo to a JPEG: %.3f s; the same picture as a bitmap: %.3f s\n",
              Median(photo_job), Median(bitmap_job));
  std::printf("first load and JPEG save / the photo's whole job: %.0f %%\n",
              100 * (load + Median(step_seconds[3])) / Median(photo_job));
  std::printf("\nload average after the runs: %s\n", LoadAverage().c_str());
  fs::remove_all(dir);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return orvex::bench::RunReportingErrors("orvex_photo_io_bench", Run, argc, argv);
}
