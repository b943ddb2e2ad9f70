#include "appearance/engine_table.h"
#include "appearance/grid_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "appearance/engine_choice.h"
#include "appearance/exact_engine.h"
#include "appearance/spectral_engine.h"
#include "engine/image_job.h"
#include "engine_pass.h"
#include "io/picture.h"
#include "io/picture_file.h"
#include "io/picture_planes.h"
#include "scaling/mean_gray.h"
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

bool BitIdentical(const FloatPlaneSet& a, const FloatPlaneSet& b) {
  for (int c = 0; c < 3; ++c) {
    const auto x = a.channel(c).values();
    const auto y = b.channel(c).values();
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i)
      if (std::bit_cast<std::uint32_t>(x[i]) != std::bit_cast<std::uint32_t>(y[i])) return false;
  }
  return true;
}

// ---------------------------------------------------------------- agreement table

FloatPlaneSet PhotoCrop(const char* file, int width, int height) {
  const Picture picture = LoadPicture(std::string(ORVEX_TESTDATA_DIR) + "/samples/" + file);
  FloatPlaneSet whole(picture.width(), picture.height());
  CopyPictureToPlanes(picture, whole);
  FloatPlaneSet crop(width, height);
  const int left = (picture.width() - width) / 2;
  const int top = (picture.height() - height) / 2;
  for (int c = 0; c < 3; ++c)
    for (int x = 0; x < width; ++x)
      for (int y = 0; y < height; ++y) crop.at(c, x, y) = whole.at(c, left + x, top + y);
  return crop;
}

// The largest difference of result levels and the share of pixel channels that differ,
// between two appearance plane sets put through the same scaling.
struct ResultDifference {
  int largest = 0;
  double share = 0;
};

ResultDifference CompareResults(const FloatPlaneSet& a, const FloatPlaneSet& b, Scaling scaling,
                                const MeanGray& gray) {
  const int width = a.width();
  const int height = a.height();
  IntPlaneSet from_a(width, height);
  IntPlaneSet from_b(width, height);
  if (scaling == Scaling::Linear) {
    ScaleLinear(a, from_a, width, height);
    ScaleLinear(b, from_b, width, height);
  } else {
    ScaleWhitePointGrayWorld(a, gray, from_a, width, height);
    ScaleWhitePointGrayWorld(b, gray, from_b, width, height);
  }
  ResultDifference result;
  long long differing = 0;
  for (int c = 0; c < 3; ++c)
    for (std::size_t i = 0; i < from_a.channel(c).values().size(); ++i) {
      const int d = std::abs(from_a.channel(c).values()[i] - from_b.channel(c).values()[i]);
      result.largest = std::max(result.largest, d);
      differing += d != 0;
    }
  result.share = static_cast<double>(differing) / (3.0 * width * height);
  return result;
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

class GridAgreement : public ::testing::TestWithParam<AgreementCase> {};

// Up to 128 x 128 pixels the exact engine is the reference, beyond it the spectral one
// (within 1e-6 of the definition summed in double; the exact engine takes minutes there
// under AddressSanitizer).
constexpr int kLargestExactComparison = 128 * 128;

// Every channel of the result within one level of the reference's, under linear
// scaling and under WP+GW with the default gray and with the picture's own; the share of
// channels one level off is reported.
TEST_P(GridAgreement, EveryChannelWithinOneLevel) {
  const AgreementCase& c = GetParam();
  const FloatPlaneSet input =
      c.photo ? PhotoCrop(c.photo, c.width, c.height)
              : testing::RandomPlanes(c.width, c.height, static_cast<unsigned>(c.width + c.height));
  const DistanceTable weights = Weights(c.width, c.height, c.alfa);
  const float x = c.shape == Shape::Slope ? InverseSlopeFromSlope(c.slope) : 0.0f;
  const std::optional<int> cell = GridCellForWeights(weights, c.width, c.height);
  ASSERT_TRUE(cell.has_value()) << "the grid does not take this pass";

  const PassOutput grid = RunPass(AppearanceEngine::Grid, input, c.shape, x, weights, c.threads);
  const AppearanceEngine reference_engine = c.width * c.height <= kLargestExactComparison
                                                ? AppearanceEngine::Exact
                                                : AppearanceEngine::Spectral;
  const PassOutput reference = RunPass(reference_engine, input, c.shape, x, weights);
  std::cout << "  " << c.name << " (cell " << *cell << ", against "
            << AppearanceEngineName(reference_engine) << "): channels one level off:";
  const MeanGray own_gray = ChannelMeanGray(input, c.width, c.height);
  struct Scaled {
    const char* name;
    Scaling scaling;
    MeanGray gray;
  };
  for (const Scaled& s : {Scaled{"linear", Scaling::Linear, kDefaultMeanGray},
                          Scaled{"wpgw", Scaling::WPGW, kDefaultMeanGray},
                          Scaled{"wpgw, gray kept", Scaling::WPGW, own_gray}}) {
    const ResultDifference d =
        CompareResults(grid.appearance, reference.appearance, s.scaling, s.gray);
    EXPECT_LE(d.largest, 1) << s.name;
    std::cout << " " << s.name << " " << 100.0 * d.share << " %;";
  }
  std::cout << "\n";
}

// Photographs and noise; Sign and gentle to steep slopes; Alfa 0 (every weight 1), small
// ones (large cells), the default and values next to 0.053, above which the grid hands
// the pass over.
const AgreementCase kAgreementCases[] = {
    {"coffee_256x192_slope5_alfa0_01", "coffee.bmp", 256, 192, Shape::Slope, 5, 0.01f, 0},
    {"astronaut_224x224_sign_alfa0_01", "astronaut.bmp", 224, 224, Shape::Sign, 0, 0.01f, 2},
    {"coffee_300x200_slope2_alfa0_002", "coffee.bmp", 300, 200, Shape::Slope, 2, 0.002f, 0},
    {"astronaut_240x180_slope1_alfa0", "astronaut.bmp", 240, 180, Shape::Slope, 1, 0.0f, 3},
    {"coffee_200x200_sign_alfa0_05", "coffee.bmp", 200, 200, Shape::Sign, 0, 0.05f, 0},
    {"astronaut_256x224_slope20_alfa0_052", "astronaut.bmp", 256, 224, Shape::Slope, 20, 0.052f, 1},
    {"coffee_128x112_slope5_alfa0_005", "coffee.bmp", 128, 112, Shape::Slope, 5, 0.005f, 0},
    {"random_200x150_slope5_alfa0_03", nullptr, 200, 150, Shape::Slope, 5, 0.03f, 0},
    {"random_101x99_sign_alfa0_01", nullptr, 101, 99, Shape::Sign, 0, 0.01f, 2},
    {"random_37x120_slope0_5_alfa0_001", nullptr, 37, 120, Shape::Slope, 0.5, 0.001f, 0},
};

INSTANTIATE_TEST_SUITE_P(Table, GridAgreement, ::testing::ValuesIn(kAgreementCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- behaviour

// The same lines in the same order as the exact engine: widths below 20 (a line per
// column), 20, 100 and 130, and a picture with one level per channel, which needs no
// convolution at all and comes out zero.
TEST(GridEngine, WritesTheProgressLinesOfTheOtherEngines) {
  struct Case {
    int width;
    int height;
    bool uniform;
  };
  for (const Case& c : {Case{9, 300, false}, Case{20, 120, false}, Case{100, 24, false},
                        Case{130, 20, false}, Case{40, 40, true}}) {
    const FloatPlaneSet input = testing::ProgressCaseInput(c.width, c.height, c.uniform);
    // Alfa 0.001: weights far-reaching enough for the grid to take pictures this narrow.
    const DistanceTable weights = Weights(c.width, c.height, 0.001f);
    ASSERT_TRUE(GridCellForWeights(weights, c.width, c.height).has_value())
        << c.width << " x " << c.height;
    const PassOutput grid = RunPass(AppearanceEngine::Grid, input, Shape::Slope, 0.2f, weights);
    const PassOutput exact = RunPass(AppearanceEngine::Exact, input, Shape::Slope, 0.2f, weights);
    EXPECT_EQ(grid.log, exact.log) << c.width << " x " << c.height;
    if (c.uniform) testing::ExpectAllZero(grid.appearance);
  }
}

// Channels are computed apart, and the result does not depend on the thread count.
TEST(GridEngine, ChannelsAreIndependentAndThreadsChangeNothing) {
  FloatPlaneSet input = testing::RandomPlanes(90, 70, 8);
  for (float& v : input.channel(1).values()) v = 77.0f;
  const DistanceTable weights = Weights(90, 70, 0.01f);
  const PassOutput before = RunPass(AppearanceEngine::Grid, input, Shape::Slope, 0.2f, weights, 1);
  for (float v : before.appearance.channel(1).values()) ASSERT_EQ(v, 0.0f);
  for (int threads : {2, 3})
    EXPECT_TRUE(BitIdentical(
        RunPass(AppearanceEngine::Grid, input, Shape::Slope, 0.2f, weights, threads).appearance,
        before.appearance))
        << threads << " threads";

  for (float& v : input.channel(2).values()) v = 255.0f - v;
  const PassOutput after = RunPass(AppearanceEngine::Grid, input, Shape::Slope, 0.2f, weights, 2);
  testing::ExpectChannelsEqual(after.appearance, before.appearance, {0, 1});
}

// The pass may run on the first columns and rows of larger plane sets, as a sub-sampled
// job does: what lies outside is neither read into the sums nor written.
TEST(GridEngine, WorksOnTheCornerOfLargerPlanes) {
  const FloatPlaneSet large = testing::RandomPlanes(150, 120, 21);
  FloatPlaneSet corner(110, 90);
  for (int c = 0; c < 3; ++c)
    for (int x = 0; x < 110; ++x)
      for (int y = 0; y < 90; ++y) corner.at(c, x, y) = large.at(c, x, y);
  const DistanceTable large_weights = Weights(150, 120, 0.01f);
  const DistanceTable weights = Weights(110, 90, 0.01f);
  const PassOutput inside =
      RunPass(AppearanceEngine::Grid, large, 110, 90, Shape::Sign, 0.0f, large_weights, 2);
  const PassOutput alone = RunPass(AppearanceEngine::Grid, corner, Shape::Sign, 0.0f, weights, 2);
  for (int c = 0; c < 3; ++c)
    for (int x = 0; x < 150; ++x)
      for (int y = 0; y < 120; ++y) {
        const float expected = x < 110 && y < 90 ? alone.appearance.at(c, x, y) : 0.0f;
        ASSERT_EQ(inside.appearance.at(c, x, y), expected) << c << " " << x << ", " << y;
      }
}

// Cancelled before the pass, at its first line, or half-way: the pass reports it and
// writes no "100%".
TEST(GridEngine, StopsWhenCancelled) {
  class CancelAtLine final : public LogSink {
   public:
    CancelAtLine(std::string line, CancellationToken& cancel)
        : line_(std::move(line)), cancel_(cancel) {}
    void LogMessage(std::string_view line) override {
      lines.emplace_back(line);
      if (line_.empty() || line == line_) cancel_.Cancel();
    }
    std::vector<std::string> lines;

   private:
    std::string line_;
    CancellationToken& cancel_;
  };
  const FloatPlaneSet input = testing::RandomPlanes(160, 120, 4);
  const DistanceTable weights = Weights(160, 120, 0.01f);
  for (int threads : {1, 2})
    for (const char* line : {"", "0%", "50%"}) {
      CancellationToken cancel;
      if (std::string(line).empty()) cancel.Cancel();
      CancelAtLine log(line, cancel);
      FloatPlaneSet output(160, 120);
      EXPECT_FALSE(ComputeVisualAppearanceGrid(input, output, 160, 120, Shape::Slope, 0.2f, weights,
                                               PassContext{log, cancel, threads}))
          << "cancelled at \"" << line << "\" on " << threads << " threads";
      EXPECT_TRUE(std::find(log.lines.begin(), log.lines.end(), "100%") == log.lines.end());
    }
}

// What the grid does not take is resolved, before the pass, to the engine that computes
// it: weights too short-ranged and a table that is no distance table (negative,
// infinite) to the spectral engine, values that are not whole numbers 0..255 to the exact
// one. Handed such a pass anyway, the grid engine refuses it rather than hand it on.
TEST(GridEngine, PassesItDoesNotTakeResolveToTheEngineThatComputesThem) {
  const int width = 60;
  const int height = 50;
  const FloatPlaneSet whole = testing::RandomPlanes(width, height, 6);
  const FloatPlaneSet fractions = testing::RandomPlanes(width, height, 6, false);
  FloatPlaneSet negative = testing::RandomPlanes(width, height, 6);
  negative.at(2, 0, 0) = -1.0f;
  const DistanceTable formula = Weights(width, height, 0.01f);
  DistanceTable odd = Weights(width, height, 0.01f);
  odd.at(7, 3) = -0.5f;
  DistanceTable huge = Weights(width, height, 0.01f);
  huge.at(2, 9) = 1e38f;
  const DistanceTable short_ranged = Weights(width, height, 0.2f);
  struct Case {
    const char* name;
    const FloatPlaneSet& input;
    const DistanceTable& weights;
    AppearanceEngine resolved;
  };
  for (const Case& c : {Case{"Alfa 0.2", whole, short_ranged, AppearanceEngine::Spectral},
                        Case{"negative weight", whole, odd, AppearanceEngine::Exact},
                        Case{"huge weight", whole, huge, AppearanceEngine::Exact},
                        Case{"fractions", fractions, formula, AppearanceEngine::Exact},
                        Case{"negative value", negative, formula, AppearanceEngine::Exact}}) {
    const PassFacts facts = ScannedPassFacts(c.input, c.weights, width, height, Shape::Slope, 0.2f);
    EXPECT_FALSE(GridRefusal(facts).empty()) << c.name;
    EXPECT_EQ(ResolveAppearanceEngine(AppearanceEngine::Grid, facts), c.resolved) << c.name;
    FloatPlaneSet output(width, height);
    NullLogSink quiet;
    CancellationToken cancel;
    EXPECT_THROW((void)ComputeVisualAppearanceGrid(c.input, output, width, height, Shape::Slope, 0.2f, c.weights,
                                                   PassContext{quiet, cancel, 2}),
                 std::logic_error)
        << c.name;
    const PassOutput grid = RunPass(AppearanceEngine::Grid, c.input, Shape::Slope, 0.2f, c.weights, 2);
    const PassOutput resolved = RunPass(c.resolved, c.input, Shape::Slope, 0.2f, c.weights, 2);
    EXPECT_TRUE(BitIdentical(grid.appearance, resolved.appearance)) << c.name;
    EXPECT_EQ(grid.log, resolved.log) << c.name;
  }
}

// `auto` takes the grid from its crossover wherever the grid applies, and otherwise
// what it took before; the memory estimate and the pass decide alike from Alfa and from
// the table.
TEST(EngineChoice, AutoTakesTheGridWhereItApplies) {
  const int side = static_cast<int>(std::sqrt(static_cast<double>(kGridCrossoverPixels)));
  ASSERT_EQ(static_cast<long long>(side) * side, kGridCrossoverPixels);
  struct Case {
    int width;
    int height;
    float alfa;
    AppearanceEngine expected;
  };
  for (const Case& c : {Case{side, side - 1, 0.01f, AppearanceEngine::Exact},
                        Case{side, side, 0.01f, AppearanceEngine::Grid},
                        Case{4000, 3000, 0.0f, AppearanceEngine::Grid},
                        Case{4000, 3000, 0.01f, AppearanceEngine::Grid},
                        Case{4000, 3000, 0.05f, AppearanceEngine::Grid},
                        Case{4000, 3000, 0.06f, AppearanceEngine::Spectral},
                        Case{150, 150, 0.1f, AppearanceEngine::Exact},
                        Case{2, 20000, 0.01f, AppearanceEngine::Spectral}}) {
    EXPECT_EQ(ResolveAppearanceEngine(AppearanceEngine::Auto, c.width, c.height, c.alfa),
              c.expected)
        << c.width << " x " << c.height << ", Alfa " << c.alfa;
    if (static_cast<long long>(c.width) * c.height <= 1'000'000) {
      EXPECT_EQ(ResolveAppearanceEngine(AppearanceEngine::Auto, c.width, c.height,
                                        Weights(c.width, c.height, c.alfa)),
                c.expected)
          << c.width << " x " << c.height << ", Alfa " << c.alfa << " from the table";
    }
  }
  // A named engine that does not take the pass is resolved to the one that computes it:
  // that is the engine a job reports.
  EXPECT_EQ(ResolveAppearanceEngine(AppearanceEngine::Grid, 4000, 3000, 0.2f),
            AppearanceEngine::Spectral);
  EXPECT_EQ(ParseAppearanceEngine("grid"), AppearanceEngine::Grid);
  EXPECT_EQ(AppearanceEngineName(AppearanceEngine::Grid), "grid");
}

}  // namespace
}  // namespace orvex
