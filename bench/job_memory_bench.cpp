// A whole job's peak memory held against the estimate the run checks before it decodes:
// orvex-cli run on a photo-like 12-megapixel picture as a bitmap and as a JPEG, full size
// and sub-sampled, every run a child process of its own. The estimate is the one the
// run itself makes (the product's Need for the source's header and the result's
// options); the program's own memory (its code, libraries and the photo codec module,
// which no estimate counts) is measured apart, on a 64 x 64 picture of the same format.

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <tuple>
#include <vector>

#include "bench_photo.h"
#include "bench_report.h"
#include "cli_process.h"
#include "engine/job_parameters.h"
#include "engine/job_product.h"
#include "io/picture_file.h"
#include "support/error.h"
#include "synthetic_photo.h"

namespace {

using namespace orvex;
namespace fs = std::filesystem;

struct Case {
  std::string name;
  std::vector<std::string> options;  // orvex-cli's
  JobParameters parameters;           // the same, for the estimate
};

std::vector<Case> Cases() {
  JobParameters full;
  JobParameters keep_gray;
  keep_gray.keep_gray = true;
  JobParameters by4;
  by4.subset = SubsetMode::Subsampled;
  by4.factor = 4;
  JobParameters by8 = by4;
  by8.factor = 8;
  JobParameters sign_small_alfa;
  sign_small_alfa.shape = Shape::Sign;
  sign_small_alfa.alfa = 0.002;
  return {
      {"full, Slope 5, WP+GW", {}, full},
      {"full, keeping the gray", {"--keep-gray"}, keep_gray},
      {"full, Sign, Alfa 0.002", {"--sign", "--alfa", "0.002"}, sign_small_alfa},
      {"sub-sampled by 4", {"--subsample", "4"}, by4},
      {"sub-sampled by 8", {"--subsample", "8"}, by8},
  };
}

double Megabytes(std::size_t bytes) { return static_cast<double>(bytes) / (1 << 20); }

// The median peak of `runs` runs of orvex-cli on `source`, in megabytes.
double MedianPeak(const std::vector<std::string>& options, const std::string& source, int runs) {
  std::vector<double> peaks;
  for (int run = 0; run < runs; ++run) {
    std::vector<std::string> arguments = {"--quiet"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back("--");
    arguments.push_back(source);
    const testing::ChildOutcome outcome = testing::RunCli(arguments);
    if (!outcome.exited || outcome.exit_code != 0)
      throw Error("orvex-cli failed on " + source + ": " + testing::Describe(outcome));
    peaks.push_back(outcome.peak_megabytes);
  }
  return bench::Median(peaks);
}

// The job's estimate as the run makes it for `source`.
JobMemory Estimate(const JobParameters& parameters, const std::string& source) {
  const ImageJob job = MakeImageJob(source, parameters);
  const std::unique_ptr<JobProduct> product = MakeResultProduct(job, AppearanceEngine::Auto, 0);
  const PictureReader reader(source);
  const SaveOptions save = product->Saving(reader.format());
  return product->Need(reader, product->PathBeside(reader.format(), "."), save);
}

void SaveAs(const Picture& picture, const std::string& path, PictureFormat format) {
  SavePicture(picture, PictureExtras(), path, SaveOptions{format, kDefaultQuality});
}

Picture TopLeftCorner(const Picture& picture, int side) {
  Picture corner(side, side);
  for (int y = 0; y < side; ++y) std::memcpy(corner.row(y), picture.row(y), static_cast<std::size_t>(side) * 3);
  return corner;
}

struct Options {
  std::string image = ORVEX_BENCH_DEFAULT_IMAGE;
  int width = 4000;
  int height = 3000;
  int runs = 3;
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

int Run(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  const fs::path folder = fs::temp_directory_path() / ("orvex_job_memory_bench_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const std::string bitmap = (folder / "photo.bmp").string();
  bench::SaveAsBitmap(bench::EnlargedPhoto(bench::LoadPhoto(options.image), options.width, options.height), bitmap);
  const std::string jpeg = (folder / "photo.jpg").string();
  const std::string tiny_bitmap = (folder / "tiny.bmp").string();
  const std::string tiny_jpeg = (folder / "tiny.jpg").string();
  {
    const Picture picture = LoadPicture(bitmap);
    SaveAs(picture, jpeg, PictureFormat::Jpeg);
    const Picture tiny = TopLeftCorner(picture, 64);
    SaveAs(tiny, tiny_bitmap, PictureFormat::Bmp);
    SaveAs(tiny, tiny_jpeg, PictureFormat::Jpeg);
  }

  std::printf("# A whole job's peak against its estimate: %d x %d, medians of %d runs, every core\n",
              options.width, options.height, options.runs);
  std::printf("# load average %s\n\n", bench::LoadAverage().c_str());
  std::printf("| source | job | peak MB | program MB | job MB (peak - program) | estimate MB | job / estimate |\n");
  std::printf("|---|---|---|---|---|---|---|\n");
  for (const auto& [source, tiny_source, format] :
       {std::tuple{bitmap, tiny_bitmap, "BMP"}, std::tuple{jpeg, tiny_jpeg, "JPEG"}}) {
    const double program = MedianPeak({}, tiny_source, options.runs);
    for (const Case& job : Cases()) {
      const double peak = MedianPeak(job.options, source, options.runs);
      const double estimate = Megabytes(Estimate(job.parameters, source).Resident());
      std::printf("| %s | %s | %.0f | %.0f | %.0f | %.0f | %.2f |\n", format, job.name.c_str(), peak, program,
                  peak - program, estimate, (peak - program) / estimate);
      std::fflush(stdout);
    }
  }
  fs::remove_all(folder);
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return orvex::bench::RunReportingErrors("orvex_job_memory_bench", Run, argc, argv); }
