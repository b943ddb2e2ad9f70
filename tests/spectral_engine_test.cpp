#include "appearance/engine_table.h"
#include "appearance/spectral_engine.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "appearance/engine_choice.h"
#include "appearance/exact_engine.h"
#include "engine_pass.h"
#include "io/picture.h"
#include "io/picture_file.h"
#include "io/picture_planes.h"
#include "scaling/tone_scaling.h"
#include "test_images.h"

namespace orvex {
namespace {

using testing::PassOutput;
using testing::RunPass;

DistanceTable Weights(int width, int height, float alfa) {
  DistanceTable table(width, height);
  FillDistanceTable(kDistanceSurroundSilentSurround, alfa, table);
  return table;
}

// ---------------------------------------------------------------- the definition, in double

// The appearance of the pixels in `pixels` by its definition, every product and sum in
// double: sum over the other pixels q of sign(t) * R(|t|) * w over 255 times the sum of w,
// t the truncated difference, R(m) = m / x up to the level count and 255 beyond.
struct Pixel {
  int x;
  int y;
};

std::vector<std::array<double, 3>> DirectAppearance(const FloatPlaneSet& input, const DistanceTable& weights,
                                                    Shape shape, float x, const std::vector<Pixel>& pixels) {
  const int width = input.width();
  const int height = input.height();
  const std::int64_t level_count = LevelCount(shape, x);
  std::vector<std::array<double, 3>> result;
  for (const Pixel& p : pixels) {
    std::array<double, 3> sums{};
    double weight_sum = 0;
    for (int qx = 0; qx < width; ++qx) {
      const float* w_column = weights.column(std::abs(qx - p.x));
      for (int qy = 0; qy < height; ++qy) {
        if (qx == p.x && qy == p.y) continue;
        const double w = w_column[std::abs(qy - p.y)];
        weight_sum += w;
        for (int c = 0; c < 3; ++c) {
          const double t = std::trunc(static_cast<double>(input.at(c, p.x, p.y)) - input.at(c, qx, qy));
          if (t == 0) continue;
          const double m = std::fabs(t);
          const double r = shape == Shape::Slope && m <= static_cast<double>(level_count) ? m / x : 255.0;
          sums[c] += (t > 0 ? r : -r) * w;
        }
      }
    }
    for (double& s : sums) s = weight_sum > 0 ? s / (255.0 * weight_sum) : 0.0;
    result.push_back(sums);
  }
  return result;
}

// Every pixel of a small image; of a larger one its corners, the middles of its edges
// (where a convolution that wraps around would show) and a random sample.
std::vector<Pixel> CheckedPixels(int width, int height, unsigned seed) {
  std::vector<Pixel> pixels;
  if (width * height <= 4096) {
    for (int x = 0; x < width; ++x)
      for (int y = 0; y < height; ++y) pixels.push_back({x, y});
    return pixels;
  }
  for (int x : {0, width / 2, width - 1})
    for (int y : {0, height / 2, height - 1}) pixels.push_back({x, y});
  std::mt19937 random(seed);
  for (int i = 0; i < 700; ++i)
    pixels.push_back({static_cast<int>(random() % width), static_cast<int>(random() % height)});
  return pixels;
}

// The largest difference from the definition over the checked pixels, as a share of the
// largest magnitude there.
double RelativeError(const FloatPlaneSet& appearance, const std::vector<Pixel>& pixels,
                     const std::vector<std::array<double, 3>>& direct) {
  double largest = 0;
  double error = 0;
  for (std::size_t i = 0; i < pixels.size(); ++i)
    for (int c = 0; c < 3; ++c) {
      largest = std::max(largest, std::fabs(direct[i][c]));
      error = std::max(error, std::fabs(appearance.at(c, pixels[i].x, pixels[i].y) - direct[i][c]));
    }
  return largest > 0 ? error / largest : error;
}

// ---------------------------------------------------------------- agreement table

FloatPlaneSet PhotoCrop(const char* file, int left, int top, int width, int height) {
  const Picture picture = LoadPicture(std::string(ORVEX_TESTDATA_DIR) + "/samples/" + file);
  FloatPlaneSet whole(picture.width(), picture.height());
  CopyPictureToPlanes(picture, whole);
  FloatPlaneSet crop(width, height);
  for (int c = 0; c < 3; ++c)
    for (int x = 0; x < width; ++x)
      for (int y = 0; y < height; ++y) crop.at(c, x, y) = whole.at(c, left + x, top + y);
  return crop;
}

struct AgreementCase {
  const char* name;
  const char* photo;  // nullptr: random whole numbers
  int width;
  int height;
  Shape shape;
  double slope;
  float alfa;
  int threads;
};

std::ostream& operator<<(std::ostream& out, const AgreementCase& c) { return out << c.name; }

FloatPlaneSet ImageOf(const AgreementCase& c) {
  if (c.photo) return PhotoCrop(c.photo, 40, 30, c.width, c.height);
  return testing::RandomPlanes(c.width, c.height, static_cast<unsigned>(c.width * 31 + c.height));
}

float InverseSlopeOf(const AgreementCase& c) {
  return c.shape == Shape::Slope ? static_cast<float>(1.0 / c.slope) : 0.0f;
}

// The share of pixel channels whose result levels differ, and the largest difference,
// between two appearance plane sets put through the same scaling.
struct ResultDifference {
  int largest = 0;
  double share = 0;
};

ResultDifference CompareResults(const FloatPlaneSet& a, const FloatPlaneSet& b, Scaling scaling) {
  const int width = a.width();
  const int height = a.height();
  IntPlaneSet from_a(width, height);
  IntPlaneSet from_b(width, height);
  if (scaling == Scaling::Linear) {
    ScaleLinear(a, from_a, width, height);
    ScaleLinear(b, from_b, width, height);
  } else {
    ScaleWhitePointGrayWorld(a, kDefaultMeanGray, from_a, width, height);
    ScaleWhitePointGrayWorld(b, kDefaultMeanGray, from_b, width, height);
  }
  ResultDifference result;
  long long differing = 0;
  for (int c = 0; c < 3; ++c)
    for (int x = 0; x < width; ++x)
      for (int y = 0; y < height; ++y) {
        const int d = std::abs(from_a.at(c, x, y) - from_b.at(c, x, y));
        result.largest = std::max(result.largest, d);
        differing += d != 0;
      }
  result.share = static_cast<double>(differing) / (3.0 * width * height);
  return result;
}

class SpectralAgreement : public ::testing::TestWithParam<AgreementCase> {};

constexpr int kLargestExactComparison = 128 * 128;

// (a) The appearance values lie within 1e-6 of the largest magnitude of the definition
// summed in double; the exact engine's own distance from it (float sums) is reported
// beside. (b) Up to 128 x 128 pixels, the result images of spectral and exact differ by
// at most one level under both scalings; the share of pixel channels that differ is
// reported.
TEST_P(SpectralAgreement, MatchesTheDefinitionAndTheExactResults) {
  const AgreementCase& c = GetParam();
  const FloatPlaneSet input = ImageOf(c);
  const DistanceTable weights = Weights(c.width, c.height, c.alfa);
  const float x = InverseSlopeOf(c);
  const std::vector<Pixel> pixels = CheckedPixels(c.width, c.height, 5);
  const auto direct = DirectAppearance(input, weights, c.shape, x, pixels);

  const PassOutput spectral = RunPass(AppearanceEngine::Spectral, input, c.shape, x, weights, c.threads);
  const double spectral_error = RelativeError(spectral.appearance, pixels, direct);
  EXPECT_LE(spectral_error, 1e-6);
  std::cout << "  " << c.name << ": largest error against the double sum, relative: spectral "
            << spectral_error;
  // The exact engine's O(N^2) float sums take minutes at 256 x 256 under
  // AddressSanitizer; the benchmark compares the engines at that size.
  if (c.width * c.height > kLargestExactComparison) {
    std::cout << "\n";
    return;
  }
  const PassOutput exact = RunPass(AppearanceEngine::Exact, input, c.shape, x, weights);
  std::cout << ", exact " << RelativeError(exact.appearance, pixels, direct) << "\n";

  for (Scaling scaling : {Scaling::Linear, Scaling::WPGW}) {
    const ResultDifference d = CompareResults(spectral.appearance, exact.appearance, scaling);
    const char* name = scaling == Scaling::Linear ? "linear" : "wpgw";
    EXPECT_LE(d.largest, 1) << name;
    std::cout << "  " << c.name << ", " << name << ": pixel channels differing from exact: "
              << 100.0 * d.share << " %\n";
  }
}

const AgreementCase kAgreementCases[] = {
    {"coffee_256x256_slope5_alfa0_01", "coffee.bmp", 256, 256, Shape::Slope, 5, 0.01f, 0},
    {"astronaut_160x100_sign_alfa0_3", "astronaut.bmp", 160, 100, Shape::Sign, 0, 0.3f, 0},
    {"coffee_128x128_slope5_alfa0_01", "coffee.bmp", 128, 128, Shape::Slope, 5, 0.01f, 0},
    {"coffee_37x90_slope2_5_alfa1", "coffee.bmp", 37, 90, Shape::Slope, 2.5, 1.0f, 2},
    {"astronaut_64x48_slope1_alfa0", "astronaut.bmp", 64, 48, Shape::Slope, 1, 0.0f, 1},
    {"random_256x256_sign_alfa0_01", nullptr, 256, 256, Shape::Sign, 0, 0.01f, 0},
    {"random_97x61_slope5_alfa0", nullptr, 97, 61, Shape::Slope, 5, 0.0f, 1},
    {"random_120x33_slope100_alfa0_05", nullptr, 120, 33, Shape::Slope, 100, 0.05f, 2},
    {"random_45x45_slope0_5_alfa0_01", nullptr, 45, 45, Shape::Slope, 0.5, 0.01f, 3},
    {"random_1x70_sign_alfa0_01", nullptr, 1, 70, Shape::Sign, 0, 0.01f, 0},
    {"random_70x1_slope3_alfa0_01", nullptr, 70, 1, Shape::Slope, 3, 0.01f, 0},
    {"random_2x2_slope5_alfa0_01", nullptr, 2, 2, Shape::Slope, 5, 0.01f, 0},
};

INSTANTIATE_TEST_SUITE_P(Table, SpectralAgreement, ::testing::ValuesIn(kAgreementCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- progress, cancellation, hand-over

// The same lines in the same order as the exact engine: widths below 20 (a line per
// column), 100 and 130 (the worked examples), and an image with one level per channel,
// which needs no convolution at all.
TEST(SpectralEngine, WritesTheProgressLinesOfTheOtherEngines) {
  struct Case {
    int width;
    int height;
    bool uniform;
  };
  for (const Case& c : {Case{7, 5, false}, Case{100, 3, false}, Case{130, 2, false}, Case{40, 4, true}}) {
    const FloatPlaneSet input = testing::ProgressCaseInput(c.width, c.height, c.uniform);
    const DistanceTable weights = Weights(c.width, c.height, 0.01f);
    const PassOutput spectral = RunPass(AppearanceEngine::Spectral, input, Shape::Sign, 0.0f, weights);
    const PassOutput exact = RunPass(AppearanceEngine::Exact, input, Shape::Sign, 0.0f, weights);
    EXPECT_EQ(spectral.log, exact.log) << c.width << " x " << c.height;
    if (c.uniform) testing::ExpectAllZero(spectral.appearance);
  }
}

// Channels are computed apart: a uniform channel beside busy ones comes out all zero,
// and changing one channel of the input changes that channel of the output only.
TEST(SpectralEngine, ChannelsAreIndependent) {
  FloatPlaneSet input = testing::RandomPlanes(40, 30, 8);
  for (float& v : input.channel(1).values()) v = 77.0f;
  const DistanceTable weights = Weights(40, 30, 0.01f);
  const PassOutput before = RunPass(AppearanceEngine::Spectral, input, Shape::Slope, 0.2f, weights);
  for (float v : before.appearance.channel(1).values()) ASSERT_EQ(v, 0.0f);

  for (float& v : input.channel(2).values()) v = 255.0f - v;
  const PassOutput after = RunPass(AppearanceEngine::Spectral, input, Shape::Slope, 0.2f, weights);
  testing::ExpectChannelsEqual(after.appearance, before.appearance, {0, 1});
  EXPECT_NE(std::vector<float>(after.appearance.channel(2).values().begin(), after.appearance.channel(2).values().end()),
            std::vector<float>(before.appearance.channel(2).values().begin(), before.appearance.channel(2).values().end()));
}

// Cancelled as soon as the pass starts: no convolution runs to its end, the pass reports
// it and writes no "100%".
TEST(SpectralEngine, StopsWhenCancelled) {
  class CancellingLog final : public LogSink {
   public:
    explicit CancellingLog(CancellationToken& token) : token_(token) {}
    void LogMessage(std::string_view line) override {
      lines.emplace_back(line);
      token_.Cancel();
    }
    std::vector<std::string> lines;

   private:
    CancellationToken& token_;
  };
  const FloatPlaneSet input = testing::RandomPlanes(90, 70, 4);
  const DistanceTable weights = Weights(90, 70, 0.01f);
  for (int threads : {1, 2}) {
    CancellationToken cancel;
    CancellingLog log(cancel);
    FloatPlaneSet output(90, 70);
    EXPECT_FALSE(ComputeVisualAppearanceSpectral(input, output, 90, 70, Shape::Slope, 0.2f, weights,
                                                 PassContext{log, cancel, threads}));
    EXPECT_TRUE(std::find(log.lines.begin(), log.lines.end(), "100%") == log.lines.end());
  }
}

// Values that are not whole numbers 0..255 cannot be grouped by level: the spectral
// engine refuses the pass, which resolves to the exact engine before it starts, and
// given it anyway it says so instead of computing something else.
TEST(SpectralEngine, RefusesInputsThatAreNotWholeLevelsWhichAreTheExactEngines) {
  FloatPlaneSet fractions = testing::RandomPlanes(23, 19, 6, false);
  FloatPlaneSet wide = testing::RandomPlanes(23, 19, 6);
  wide.at(1, 3, 4) = 256.0f;
  FloatPlaneSet negative = testing::RandomPlanes(23, 19, 6);
  negative.at(2, 0, 0) = -1.0f;
  const DistanceTable weights = Weights(23, 19, 0.01f);
  for (const FloatPlaneSet* input : {&fractions, &wide, &negative}) {
    const PassFacts facts = ScannedPassFacts(*input, weights, 23, 19, Shape::Slope, 0.2f);
    EXPECT_FALSE(SpectralRefusal(facts).empty());
    EXPECT_EQ(ResolveAppearanceEngine(AppearanceEngine::Spectral, facts), AppearanceEngine::Exact);
    FloatPlaneSet output(23, 19);
    NullLogSink quiet;
    CancellationToken cancel;
    EXPECT_THROW((void)ComputeVisualAppearanceSpectral(*input, output, 23, 19, Shape::Slope, 0.2f, weights,
                                                       PassContext{quiet, cancel}),
                 std::logic_error);
    const PassOutput spectral = RunPass(AppearanceEngine::Spectral, *input, Shape::Slope, 0.2f, weights);
    const PassOutput exact = RunPass(AppearanceEngine::Exact, *input, Shape::Slope, 0.2f, weights);
    for (int c = 0; c < 3; ++c)
      for (std::size_t i = 0; i < spectral.appearance.channel(c).values().size(); ++i)
        ASSERT_EQ(std::bit_cast<std::uint32_t>(spectral.appearance.channel(c).values()[i]),
                  std::bit_cast<std::uint32_t>(exact.appearance.channel(c).values()[i]));
  }
}

TEST(EngineChoice, AutoTakesExactBelowTheCrossoverAndSpectralFromIt) {
  // Alfa 0.1: weights too short-ranged for the grid engine, which takes the rest
  // (grid_engine_test.cpp).
  constexpr float kAlfa = 0.1f;
  const int side = static_cast<int>(std::sqrt(static_cast<double>(kSpectralCrossoverPixels)));
  ASSERT_EQ(static_cast<long long>(side) * side, kSpectralCrossoverPixels);
  EXPECT_EQ(ResolveAppearanceEngine(AppearanceEngine::Auto, side, side - 1, kAlfa), AppearanceEngine::Exact);
  EXPECT_EQ(ResolveAppearanceEngine(AppearanceEngine::Auto, side, side, kAlfa), AppearanceEngine::Spectral);
  EXPECT_EQ(ResolveAppearanceEngine(AppearanceEngine::Auto, 1, 0, kAlfa), AppearanceEngine::Exact);
  for (AppearanceEngine e : {AppearanceEngine::Reference, AppearanceEngine::Exact, AppearanceEngine::Spectral})
    EXPECT_EQ(ResolveAppearanceEngine(e, 4000, 3000, kAlfa), e);
  for (const char* name : {"auto", "reference", "exact", "spectral"})
    EXPECT_EQ(AppearanceEngineName(ParseAppearanceEngine(name).value()), name);
}

}  // namespace
}  // namespace orvex
