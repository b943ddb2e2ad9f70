// How far the grid engine's results lie from the spectral engine's, for cell sizes around
// the one the rule picks: the evidence behind grid_cell_size.cpp. For every picture, Alfa,
// shape and cell size it prints, under each scaling, the largest difference of the
// output levels before rounding (|dt|: below 1 keeps every channel within one level
// whatever the rounding does), the largest difference after it and the share of
// channels one level off.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "appearance/grid_cell_size.h"
#include "appearance/grid_engine.h"
#include "appearance/spectral_engine.h"
#include "bench_photo.h"
#include "bench_report.h"
#include "scaling/mean_gray.h"
#include "scaling/tone_scaling.h"
#include "support/error.h"

namespace {

using namespace orvex;

// Empty parts are dropped, so "a,,b," gives two entries and an empty value gives none.
std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  for (std::string part; std::getline(in, part, ',');)
    if (!part.empty()) parts.push_back(part);
  return parts;
}

// The defaults alone give a full study of one Alfa and one shape; only images has no usable
// default, and ParseOptions insists on it.
struct Options {
  std::vector<std::string> images;
  std::vector<double> alfas = {0.01};
  std::vector<int> cells;  // empty: the rule's cell, half and twice it
  bool rule_only = false;
  std::vector<std::string> shapes = {"slope5"};
  int crop_width = 0;  // 0: the whole picture
  int crop_height = 0;
  int threads = 0;
  std::string weights = "formula";  // or the formula's parts alone: exp, gauss
};

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (bench::OptionReader read(argc, argv); read.Next();) {
    const std::string& argument = read.name();
    if (argument == "--images")
      options.images = Split(read.Value());
    else if (argument == "--alfas") {
      // Cleared first so that the given values replace the default 0.01 instead of joining it. The
      // --cells list starts empty and is not cleared, so repeating that option adds to it.
      options.alfas.clear();
      for (const std::string& a : Split(read.Value())) options.alfas.push_back(std::stod(a));
    } else if (argument == "--cells") {
      for (const std::string& c : Split(read.Value())) options.cells.push_back(std::stoi(c));
    } else if (argument == "--rule")
      options.rule_only = true;
    else if (argument == "--shapes")
      options.shapes = Split(read.Value());
    else if (argument == "--crop") {
      const std::string size = read.Value();
      // For "800x600" the x is at index 3: the first three characters give 800 and everything from
      // index 4 gives 600.
      const auto x = size.find('x');
      if (x == std::string::npos) throw Error("--crop needs WxH");
      options.crop_width = std::stoi(size.substr(0, x));
      options.crop_height = std::stoi(size.substr(x + 1));
    } else if (argument == "--threads")
      options.threads = std::stoi(read.Value());
    else if (argument == "--weights")
      options.weights = read.Value();
    else
      throw Error(
          "unknown option " + argument +
          " (known: --images A.bmp,B.bmp --alfas 0.01,0.002 --cells 4,8,16 --rule "
          "--shapes sign,slope5,slope2 --crop WxH --threads N --weights formula|exp|gauss)");
  }
  // Checked after the whole command line is read, since the options may come in any order.
  if (options.images.empty()) throw Error("--images is needed");
  return options;
}

// Cuts a centred window. A size that is zero, negative or not smaller than the photo means the
// photo's full extent, decided for each dimension separately, so the crop never reaches outside
// the source.
FloatPlaneSet Crop(const FloatPlaneSet& photo, int width, int height) {
  if (width <= 0 || width >= photo.width()) width = photo.width();
  if (height <= 0 || height >= photo.height()) height = photo.height();
  // A 4000-wide photo cropped to 1000 starts at column 1500; an odd remainder is halved downwards,
  // leaving the extra column on the right.
  const int left = (photo.width() - width) / 2;
  const int top = (photo.height() - height) / 2;
  FloatPlaneSet crop(width, height);
  for (int c = 0; c < FloatPlaneSet::kChannels; ++c)
    for (int x = 0; x < width; ++x)
      for (int y = 0; y < height; ++y) crop.at(c, x, y) = photo.at(c, left + x, top + y);
  return crop;
}

struct ShapeChoice {
  Shape shape;
  float inverse_slope;
};

// The number after "slope" is the slope itself, while the engines take its inverse: "slope5"
// becomes 0.2. Sign carries 0 in that place.
ShapeChoice ParseShape(const std::string& name) {
  if (name == "sign") return {Shape::Sign, 0.0f};
  if (name.rfind("slope", 0) == 0)
    return {Shape::Slope, static_cast<float>(1.0 / std::stod(name.substr(5)))};
  throw Error("unknown shape " + name);
}

// The output level before rounding, as each scaling forms it.
std::vector<double> Levels(const FloatPlaneSet& a, Scaling scaling, const MeanGray& gray) {
  // Values are appended channel by channel, so the same index in two lists from equally sized sets
  // means the same pixel and channel, which Compare relies on.
  std::vector<double> t;
  for (int c = 0; c < 3; ++c) {
    const auto values = a.channel(c).values();
    // The range comes from the set being scaled, so an engine's error in one extreme value shifts
    // the levels of the whole channel.
    const double maximum = *std::max_element(values.begin(), values.end());
    // The minimum is held at 0 or below: a channel with only positive values is scaled from 0, not
    // from its smallest value.
    const double minimum =
        std::min(0.0, static_cast<double>(*std::min_element(values.begin(), values.end())));
    for (float v : values) {
      if (scaling == Scaling::Linear) {
        // With a range of -2 to 2, mid is 0 and k is 64, so the ends land on -0.5 and 255.5, half
        // a level beyond 0 and 255.
        const double mid = (maximum + minimum) / 2;
        const double k = 256.0 / (maximum - minimum);
        t.push_back((v - mid) * k + 127.5);
      } else {
        // Zero maps to the channel's gray and the maximum to 255: with gray 127.5 and maximum 2, g
        // is 63.75 and 2 gives 127.5 + 127.5.
        const double g = (255.0 - gray[static_cast<std::size_t>(c)]) / maximum;
        t.push_back(v * g + gray[static_cast<std::size_t>(c)]);
      }
    }
  }
  return t;
}

struct Difference {
  double largest_unrounded = 0;
  int largest = 0;
  double share = 0;
};

// Measures the difference twice: on the integers the product's own scaling functions write, and on
// the unrounded levels that Levels recomputes. Both sets must have the same size, as the grid's
// dimensions are used for both.
Difference Compare(const FloatPlaneSet& grid, const FloatPlaneSet& exact, Scaling scaling,
                   const MeanGray& gray) {
  const int width = grid.width();
  const int height = grid.height();
  IntPlaneSet a(width, height);
  IntPlaneSet b(width, height);
  if (scaling == Scaling::Linear) {
    ScaleLinear(grid, a, width, height);
    ScaleLinear(exact, b, width, height);
  } else {
    ScaleWhitePointGrayWorld(grid, gray, a, width, height);
    ScaleWhitePointGrayWorld(exact, gray, b, width, height);
  }
  Difference d;
  long long differing = 0;
  for (int c = 0; c < 3; ++c)
    for (std::size_t i = 0; i < a.channel(c).values().size(); ++i) {
      const int diff = std::abs(a.channel(c).values()[i] - b.channel(c).values()[i]);
      d.largest = std::max(d.largest, diff);
      // Adds one for any difference, whatever its size; the largest one is kept separately.
      differing += diff != 0;
    }
  d.share = static_cast<double>(differing) / (3.0 * width * height);
  const std::vector<double> ta = Levels(grid, scaling, gray);
  const std::vector<double> tb = Levels(exact, scaling, gray);
  for (std::size_t i = 0; i < ta.size(); ++i) {
    // Beyond the clamps both give 0 or 255.
    const double x = std::clamp(ta[i], -0.5, 255.5);
    const double y = std::clamp(tb[i], -0.5, 255.5);
    // Levels of 300 and 260 both clamp to 255.5 and count as equal, while 260 against 250 counts
    // as 5.5.
    d.largest_unrounded = std::max(d.largest_unrounded, std::fabs(x - y));
  }
  return d;
}

// The formula's table, or one of its two terms alone over a table wide enough that the
// grid reads every weight it needs from it (1 at the origin, as the engine assumes).
DistanceTable WeightsFor(const std::string& kind, int width, int height, double alfa) {
  if (kind == "formula") {
    DistanceTable weights(width, height);
    FillDistanceTable(kDistanceSurroundSilentSurround, static_cast<float>(alfa), weights);
    return weights;
  }
  // The margin of 256 on each side holds distances longer than the picture itself has.
  DistanceTable weights(width + 256, height + 256);
  for (int dx = 0; dx < weights.width(); ++dx)
    for (int dy = 0; dy < weights.height(); ++dy) {
      const double d = std::hypot(dx, dy);
      // At Alfa 0.01 and distance 10 the exponential gives exp(-0.1), about 0.905, and the
      // Gaussian exp(-1), about 0.368. Any kind other than "formula" and "exp" takes the Gaussian.
      weights.at(dx, dy) =
          static_cast<float>(kind == "exp" ? std::exp(-alfa * d) : std::exp(-alfa * d * d));
    }
  // Must follow the loop, which has just written exp(0) = 1 here.
  weights.at(0, 0) = 0.0f;
  return weights;
}

// Measures every picture, shape and Alfa in nested loops, one table row per cell size. A failing
// pass or a bad name throws and ends the study, leaving the rows already printed.
int Run(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  std::printf("Grid engine against spectral; load average %s\n\n", bench::LoadAverage().c_str());
  std::printf(
      "| picture | size | shape | alfa | rule | cell | linear dt / levels / off | wpgw dt / levels "
      "/ off | "
      "keep-gray dt / levels / off | grid s | spectral s "
      "|\n|---|---|---|---|---|---|---|---|---|---|---|\n");
  for (const std::string& image : options.images) {
    const FloatPlaneSet photo =
        Crop(bench::LoadPhoto(image), options.crop_width, options.crop_height);
    const int width = photo.width();
    const int height = photo.height();
    // Taken from the cropped picture, as that is what both engines process; it serves the
    // keep-gray column only.
    const MeanGray own_gray = ChannelMeanGray(photo, width, height);
    // Without a slash, find_last_of returns npos, and npos + 1 wraps to 0, which keeps the whole
    // name.
    const std::string name = image.substr(image.find_last_of('/') + 1);
    for (const std::string& shape_name : options.shapes) {
      const ShapeChoice shape = ParseShape(shape_name);
      for (double alfa : options.alfas) {
        DistanceTable weights = WeightsFor(options.weights, width, height, alfa);
        NullLogSink log;
        CancellationToken cancel;
        const PassContext context{log, cancel, options.threads};
        FloatPlaneSet exact(width, height);
        // The clock starts once the weights and the output planes exist, so neither counts in the
        // time. This one spectral result is the reference for all cells below, and its time is
        // repeated in each of their rows.
        const auto start = std::chrono::steady_clock::now();
        if (!ComputeVisualAppearanceSpectral(photo, exact, width, height, shape.shape,
                                             shape.inverse_slope, weights, context))
          throw Error("spectral pass failed");
        const double spectral_seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // May hold no cell. Then the rule column shows a dash, and rows appear only for sizes
        // given with --cells.
        const std::optional<int> rule = GridCellForWeights(weights, width, height);
        std::vector<int> cells = options.cells;
        // --rule wins over --cells. With neither, a rule of 8 gives 4, 8 and 16; the floor of 2
        // turns a rule of 3 into 2, 3 and 6.
        if (options.rule_only)
          cells = rule ? std::vector<int>{*rule} : std::vector<int>{};
        else if (cells.empty() && rule)
          cells = {std::max(2, *rule / 2), *rule, *rule * 2};
        for (int cell : cells) {
          FloatPlaneSet grid(width, height);
          const auto grid_start = std::chrono::steady_clock::now();
          if (!ComputeVisualAppearanceGridWithCell(photo, grid, width, height, shape.shape,
                                                   shape.inverse_slope, weights, context, cell))
            throw Error("grid pass failed");
          const double grid_seconds =
              std::chrono::duration<double>(std::chrono::steady_clock::now() - grid_start).count();
          // The string made by to_string lives until the end of this full expression, so its c_str
          // stays valid throughout the printf call.
          std::printf("| %s | %dx%d | %s | %g | %s | %d |", name.c_str(), width, height,
                      shape_name.c_str(), alfa, rule ? std::to_string(*rule).c_str() : "-", cell);
          // The three passes follow the header's column order: linear, white point with the
          // default gray, white point with the picture's own gray. Compare does not use the gray
          // in the linear pass.
          for (int s = 0; s < 3; ++s) {
            const Difference d = Compare(grid, exact, s == 0 ? Scaling::Linear : Scaling::WPGW,
                                         s == 2 ? own_gray : kDefaultMeanGray);
            std::printf(" %.3f / %d / %.1f %% |", d.largest_unrounded, d.largest, 100 * d.share);
          }
          std::printf(" %.2f | %.2f |\n", grid_seconds, spectral_seconds);
          // Shows each row as soon as it is measured and keeps it if a later pass throws, even
          // when the output goes to a file.
          std::fflush(stdout);
        }
      }
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return orvex::bench::RunReportingErrors("orvex_grid_cell_study", Run, argc, argv);
}
