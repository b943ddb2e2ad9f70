#include "cli/command_line.h"

#include <charconv>
#include <cmath>
#include <optional>

#include "engine/job_validation.h"

namespace orvex::cli {
namespace {

// The window's initial settings: full image, Slope 5, WP+GW, Alfa 0.01, gray not kept.
struct CurrentOptions {
  SubsetMode subset = SubsetMode::FullImage;
  double factor = 8;
  Shape shape = Shape::Slope;
  double slope = 5;
  Scaling scaling = Scaling::WPGW;
  double alfa = 0.01;
  bool keep_gray = false;

  ImageJob JobFor(const std::string& file) const {
    ImageJob job;
    job.FileName = file;
    job.SubsetMode = subset;
    job.SubFactor = subset == SubsetMode::Subsampled ? static_cast<std::int32_t>(std::trunc(factor)) : 0;
    job.Shape = shape;
    job.InverseSlope = shape == Shape::Slope ? InverseSlopeFromSlope(slope) : 0.0f;
    job.Scaling = scaling;
    job.DistanceKind = 0;
    job.Alfa = static_cast<float>(alfa);
    job.KeepOriginalGray = keep_gray;
    return job;
  }
};

double ParseNumber(const std::string& option, const std::string& text) {
  double value = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  if (first != last && *first == '+') ++first;
  const auto [end, error] = std::from_chars(first, last, value);
  if (text.empty() || error != std::errc{} || end != last)
    throw UsageError(option + ": \"" + text + "\" is not a number (write decimals with '.')");
  return value;
}

void Require(const std::string& option, const std::string& problem) {
  if (!problem.empty()) throw UsageError(option + ": " + problem);
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine result;
  CurrentOptions current;
  bool options_ended = false;

  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string argument = arguments[i];
    if (options_ended || argument.size() < 2 || argument.rfind("--", 0) != 0) {
      result.jobs.push_back(current.JobFor(argument));
      continue;
    }
    if (argument == "--") {
      options_ended = true;
      continue;
    }
    std::optional<std::string> attached;
    if (const auto equals = argument.find('='); equals != std::string::npos) {
      attached = argument.substr(equals + 1);
      argument.resize(equals);
    }
    const auto value = [&]() -> std::string {
      if (attached) return *attached;
      if (i + 1 >= arguments.size()) throw UsageError(argument + " needs a value");
      return arguments[++i];
    };
    const auto no_value = [&] {
      if (attached) throw UsageError(argument + " takes no value");
    };

    if (argument == "--full") {
      no_value();
      current.subset = SubsetMode::FullImage;
    } else if (argument == "--subsample") {
      const double factor = ParseNumber(argument, value());
      Require(argument, SubFactorProblem(factor));
      current.subset = SubsetMode::Subsampled;
      current.factor = factor;
    } else if (argument == "--sign") {
      no_value();
      current.shape = Shape::Sign;
    } else if (argument == "--slope") {
      const double slope = ParseNumber(argument, value());
      Require(argument, SlopeProblem(slope));
      current.shape = Shape::Slope;
      current.slope = slope;
    } else if (argument == "--scaling") {
      const std::string name = value();
      if (name == "linear") current.scaling = Scaling::Linear;
      else if (name == "wpgw") current.scaling = Scaling::WPGW;
      else throw UsageError("--scaling: \"" + name + "\" is neither linear nor wpgw");
    } else if (argument == "--alfa") {
      const double alfa = ParseNumber(argument, value());
      Require(argument, AlfaProblem(alfa));
      current.alfa = alfa;
    } else if (argument == "--keep-gray") {
      no_value();
      current.keep_gray = true;
    } else if (argument == "--no-keep-gray") {
      no_value();
      current.keep_gray = false;
    } else if (argument == "--engine") {
      const std::string name = value();
      const auto engine = ParseAppearanceEngine(name);
      if (!engine) throw UsageError("--engine: unknown engine \"" + name + "\"");
      result.engine = *engine;
    } else if (argument == "--threads") {
      const double threads = ParseNumber(argument, value());
      if (threads < 0 || threads > 4096 || threads != std::trunc(threads))
        throw UsageError("--threads: give a whole number from 0 (every core) to 4096");
      result.threads = static_cast<int>(threads);
    } else if (argument == "--quiet") {
      no_value();
      result.quiet = true;
    } else if (argument == "--help") {
      result.help = true;
    } else if (argument == "--version") {
      result.version = true;
    } else {
      throw UsageError("unknown option " + argument);
    }
  }
  return result;
}

std::string HelpText() {
  return R"(Usage: orvex-cli [OPTION]... IMAGE...
Enhances 24-bit .bmp photographs and saves each result beside its source, under a
name that encodes every parameter (lake.bmp -> lake_FI_SLOPE_5_WPGW_SS_0.01.bmp).
Options apply to the images named after them. Numbers use '.' whatever the locale;
result names use the decimal separator of the locale.

  --full                  compare every pixel with every pixel (default)
  --subsample F           compare on a copy block-averaged by F >= 1 and rebuild
                          the full-size result
  --sign                  respond to the sign of each difference only
  --slope S               respond linearly with slope S > 0 up to saturation
                          (default: --slope 5)
  --scaling linear|wpgw   tone scaling: linear stretch, or white point and gray
                          world (default: wpgw)
  --alfa A                distance parameter A >= 0 (default: 0.01)
  --keep-gray             WP+GW keeps the image's own mean gray
  --no-keep-gray          WP+GW maps zero to 127.5 (default)
  --engine NAME           how the comparison is computed: exact (on every core,
                          the same result as reference), reference (the pair
                          loop as defined, single-threaded), spectral (by FFTs,
                          for large images; equal up to rounding), grid (on a
                          coarse grid of nodes, for large images with Alfa up
                          to about 0.05; within one level of exact) or auto
                          (exact for small images, grid for larger ones where
                          it applies, spectral otherwise) (default: auto)
  --threads N             worker threads, 0 for every core (default: 0)
  --quiet                 print nothing but errors
  --help                  show this help and exit
  --version               show the version and exit

Exit status: 0 when every image was saved, 1 when an image failed (the run ends
there; earlier results stay), 2 for a command line that cannot be run.
)";
}

}  // namespace orvex::cli
