// What previewing a job's settings on a photo costs and how close it comes to what a run
// saves: the two views of SettingsPreview after each kind of change (the first view of a
// photo, a new slope, a new scaling, a new Alfa), their medians over fresh previews, the
// memory the preview's work takes, and each view against the saved result reduced the
// same way (the mean, 99th percentile and largest difference of a channel's levels).
//
// The photo is the photograph enlarged with grain to each size (synthetic_photo.h), or a
// photo of your own with --photo.

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench_photo.h"
#include "bench_report.h"
#include "engine/image_job.h"
#include "engine/picture_enhancement.h"
#include "engine/settings_preview.h"
#include "io/picture_file.h"
#include "io/picture_reduce.h"
#include "support/error.h"
#include "support/log_sink.h"
#include "support/process_limits.h"
#include "synthetic_photo.h"

namespace {

using namespace orvex;
using bench::LoadAverage;
using bench::Median;
using Clock = std::chrono::steady_clock;

struct Options {
  std::string image = ORVEX_BENCH_DEFAULT_IMAGE;
  std::string photo;  // a photo of one's own instead of the enlarged photograph
  std::vector<int> megapixels = {12, 2};
  int screen = 1920;
  int runs = 3;
};

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (bench::OptionReader read(argc, argv); read.Next();) {
    const std::string& argument = read.name();
    if (argument == "--image") options.image = read.Value();
    else if (argument == "--photo") options.photo = read.Value();
    else if (argument == "--sizes") options.megapixels = bench::ParseSizes(read.Value());
    else if (argument == "--screen") options.screen = std::stoi(read.Value());
    else if (argument == "--runs") options.runs = std::max(1, std::stoi(read.Value()));
    else
      throw Error("unknown option " + argument +
                  " (known: --image FILE --photo FILE --sizes 12,2 --screen N --runs N)");
  }
  return options;
}

Picture ToPicture(const FloatPlaneSet& planes) {
  Picture picture(planes.width(), planes.height());
  for (int y = 0; y < planes.height(); ++y)
    for (int x = 0; x < planes.width(); ++x)
      for (int c = 0; c < 3; ++c)
        picture.row(y)[3 * x + c] = static_cast<std::uint8_t>(planes.at(c, x, y));
  return picture;
}

ImageJob Job(double slope, Scaling scaling, float alfa) {
  ImageJob job;
  job.Shape = Shape::Slope;
  job.InverseSlope = InverseSlopeFromSlope(slope);
  job.Scaling = scaling;
  job.Alfa = alfa;
  return job;
}

struct Step {
  const char* change;
  ImageJob job;
};

struct Difference {
  double mean = 0;
  int p99 = 0;
  int largest = 0;
};

Difference Compare(const Picture& a, const Picture& b) {
  std::vector<int> counts(256, 0);
  double total = 0;
  long long values = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < 3 * a.width(); ++x) {
      const int d = std::abs(int{a.row(y)[x]} - int{b.row(y)[x]});
      ++counts[static_cast<std::size_t>(d)];
      total += d;
      ++values;
    }
  Difference difference;
  difference.mean = total / static_cast<double>(values);
  long long seen = 0;
  for (int d = 0; d < 256; ++d) {
    if (counts[static_cast<std::size_t>(d)] == 0) continue;
    difference.largest = d;
    seen += counts[static_cast<std::size_t>(d)];
    if (difference.p99 == 0 && static_cast<double>(seen) >= 0.99 * static_cast<double>(values)) difference.p99 = d;
  }
  return difference;
}

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

std::size_t ResidentBytes(const char* key) { return ProcessStatusBytes(key).value_or(0); }

void Measure(const std::shared_ptr<const Picture>& photo, const Options& options) {
  const std::vector<Step> steps = {{"first view", Job(5, Scaling::WPGW, 0.01f)},
                                   {"slope 5 -> 10", Job(10, Scaling::WPGW, 0.01f)},
                                   {"scaling -> linear", Job(10, Scaling::Linear, 0.01f)},
                                   {"Alfa 0.01 -> 0.005", Job(10, Scaling::Linear, 0.005f)}};
  std::vector<std::vector<double>> fast(steps.size()), saved(steps.size());
  std::vector<Difference> fast_difference(steps.size()), saved_difference(steps.size());
  std::size_t peak = 0;
  int reduction = 1;
  CancellationToken cancel;
  // The first run also computes the saved results the views are compared with; the
  // peak is taken over the others (or a run of its own).
  const int runs = std::max(options.runs, 2);
  for (int run = 0; run < runs; ++run) {
    std::ofstream("/proc/self/clear_refs") << "5";
    const std::size_t before = ResidentBytes("VmRSS");
    {
      SettingsPreview preview(photo, options.screen);
      reduction = preview.Reduction();
      for (std::size_t i = 0; i < steps.size(); ++i) {
        auto start = Clock::now();
        const std::optional<PreviewPicture> quick = preview.Fast(steps[i].job, cancel);
        const double fast_seconds = Seconds(start);
        start = Clock::now();
        const std::optional<PreviewPicture> exact = preview.AsSaved(steps[i].job, cancel);
        const double saved_seconds = Seconds(start);
        if (run > 0 || options.runs == 1) {
          fast[i].push_back(fast_seconds);
          saved[i].push_back(saved_seconds);
        }
        if (run == 0) {
          NullLogSink quiet;
          const Enhancement result = EnhancePicture(*photo, steps[i].job, AppearanceEngine::Auto, 0, quiet, cancel);
          const Picture reduced = ReducePicture(result.result, reduction);
          fast_difference[i] = Compare(quick->picture, reduced);
          saved_difference[i] = Compare(exact->picture, reduced);
        }
      }
    }
    if (run > 0) peak = std::max(peak, ResidentBytes("VmHWM") - before);
  }
  std::printf("\n%d x %d (%.1f MP), reduced by %d for a %d-pixel screen; load average %s\n", photo->width(),
              photo->height(), photo->width() * photo->height() / 1e6, reduction, options.screen,
              LoadAverage().c_str());
  std::printf("| change | fast view s | as saved s (after the fast view) | fast vs saved: mean / p99 / max | as saved vs saved: mean / max |\n");
  std::printf("|---|---|---|---|---|\n");
  for (std::size_t i = 0; i < steps.size(); ++i)
    std::printf("| %s | %.3f | %.3f | %.2f / %d / %d | %.3f / %d |\n", steps[i].change, Median(fast[i]),
                Median(saved[i]), fast_difference[i].mean, fast_difference[i].p99, fast_difference[i].largest,
                saved_difference[i].mean, saved_difference[i].largest);
  std::printf("peak of the preview's work: %zu MB (the photo itself not counted)\n", peak >> 20);
}

int Run(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  if (!options.photo.empty()) {
    Measure(std::make_shared<const Picture>(LoadPicture(options.photo)), options);
    return 0;
  }
  const FloatPlaneSet original = bench::LoadPhoto(options.image);
  for (const int megapixels : options.megapixels) {
    const int width = static_cast<int>(std::lround(std::sqrt(megapixels * 1e6 * 4.0 / 3.0)));
    const int height = width * 3 / 4;
    Measure(std::make_shared<const Picture>(ToPicture(bench::EnlargedPhoto(original, width, height))), options);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return bench::RunReportingErrors("orvex_settings_preview_bench", Run, argc, argv); }
