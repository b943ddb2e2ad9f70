/*
 * Checks the reference appearance pass on images small enough to work out by hand, then against a
 * plain double-precision sum over pixel pairs, and last by the progress lines it logs. The tests
 * go through RunPass, which builds the distance weights, runs the pass with a log and cancellation
 * token of its own and returns both planes and log, so no state passes from one run to the next.
 * The expected value of a pixel is the weighted sum of its responses to the other pixels, divided
 * by 255 times the sum of those weights.
 */
#include "appearance/reference_engine.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "recording_log.h"
#include "test_images.h"

namespace orvex {
namespace {

using testing::RecordingLog;

struct PassResult {
  FloatPlaneSet appearance;
  std::vector<std::string> log;
};

PassResult RunPass(const FloatPlaneSet& input, Shape shape, float inverse_slope, float alfa) {
  DistanceTable weights(input.width(), input.height());
  FillDistanceTable(kDistanceSurroundSilentSurround, alfa, weights);
  PassResult result{FloatPlaneSet(input.width(), input.height()), {}};
  RecordingLog log;
  CancellationToken cancel;
  // Nothing cancels the token, so the pass has to report that it completed.
  const bool completed = ComputeVisualAppearanceReference(
      input, result.appearance, input.width(), input.height(), shape, inverse_slope, weights,
      PassContext{log, cancel});
  EXPECT_TRUE(completed);
  result.log = std::move(log.lines);
  return result;
}

// An image one pixel wide with the given blue values from top to bottom. Green and red are
// constant, so their differences are 0 and only channel 0 can give a result.
FloatPlaneSet Column(std::initializer_list<float> blue, float green = 50, float red = 60) {
  FloatPlaneSet planes(1, static_cast<int>(blue.size()));
  int y = 0;
  for (float b : blue) {
    planes.at(0, 0, y) = b;
    planes.at(1, 0, y) = green;
    planes.at(2, 0, y) = red;
    ++y;
  }
  return planes;
}

TEST(LevelCount, FollowsTheStoredInverseSlope) {
  EXPECT_EQ(LevelCount(Shape::Sign, 0.0f), 1);
  // The expected counts are 256 / slope rounded up: 256 / 5 = 51.2 gives 52, 256 / 3 = 85.3 gives
  // 86, while 256 / 2 = 128 stays as it is.
  const std::pair<double, std::int64_t> cases[] = {{5, 52}, {2, 128}, {3, 86}, {1, 256}, {100, 3}};
  for (const auto& [slope, levels] : cases)
    EXPECT_EQ(LevelCount(Shape::Slope, static_cast<float>(1.0 / slope)), levels) << "slope " << slope;
}

// With a single partner the weight cancels out, leaving response / 255. The lower pixel sees the
// same difference with the opposite sign, hence the negated value.
TEST(ReferenceEngine, TwoPixelsOneAboveTheOther) {
  const float slope5 = static_cast<float>(1.0 / 5);
  struct Case { Shape shape; float x; float lower; float expected; };
  const Case cases[] = {
      {Shape::Sign, 0.0f, 100.0f, 1.0f},
      {Shape::Slope, slope5, 100.0f, 1.0f},                 // difference 100 > L = 52: saturated
      {Shape::Slope, slope5, 190.0f, 50.0f / 255.0f},       // difference 10: 10 * 5 of 255
  };
  for (const Case& c : cases) {
    const PassResult r = RunPass(Column({200.0f, c.lower}), c.shape, c.x, 0.01f);
    EXPECT_NEAR(r.appearance.at(0, 0, 0), c.expected, 1e-6);
    EXPECT_NEAR(r.appearance.at(0, 0, 1), -c.expected, 1e-6);
    for (int channel : {1, 2})
      for (int y : {0, 1}) EXPECT_EQ(r.appearance.at(channel, 0, y), 0.0f);
  }
}

// Saturation needs a difference above the level count of 52, not equal to it. At 52 the response
// is still 52 * 5 = 260, so the result slightly exceeds 1; at 53 it is the fixed 255, which gives
// exactly 1. A clamp to 1 would break the first expectation.
TEST(ReferenceEngine, SlopeFiveSaturatesFromFiftyThreeNotFiftyTwo) {
  const float x = static_cast<float>(1.0 / 5);
  const float at52 = RunPass(Column({152.0f, 100.0f}), Shape::Slope, x, 0.01f).appearance.at(0, 0, 0);
  const float at53 = RunPass(Column({153.0f, 100.0f}), Shape::Slope, x, 0.01f).appearance.at(0, 0, 0);
  EXPECT_NEAR(at52, 260.0 / 255.0, 1e-5);
  EXPECT_NEAR(at53, 1.0, 1e-6);
}

TEST(ReferenceEngine, DifferencesBelowOneCountOnlyAsWeight) {
  // 10.9 vs 10.2 truncates to 0; 12.0 vs 10.2 to 1. The pixel at 10.9 has two partners
  // whose weights enter its sum although one of them contributes nothing.
  const PassResult r = RunPass(Column({10.9f, 10.2f, 12.0f}), Shape::Sign, 0.0f, 0.0f);
  // Only the partner at 12.0 responds, with -255, but both weights are in the divisor: -255 / (255
  // * 2) = -0.5. This needs equal weights at distances 1 and 2, which alfa 0 has to give.
  EXPECT_NEAR(r.appearance.at(0, 0, 0), -0.5, 1e-6);
  EXPECT_NEAR(r.appearance.at(0, 0, 1), -0.5, 1e-6);
  EXPECT_NEAR(r.appearance.at(0, 0, 2), 1.0, 1e-6);
}

// The end pixels differ from both partners in the same direction, so the weights cancel and the
// result is -1 or 1 for any alfa. The middle one has +10 and -10 at equal distance, which must
// cancel to exactly 0.
TEST(ReferenceEngine, OneColumnOfZeroTenTwenty) {
  for (float alfa : {0.0f, 0.01f, 1.0f}) {
    FloatPlaneSet input(1, 3);
    for (int c = 0; c < 3; ++c)
      for (int y = 0; y < 3; ++y) input.at(c, 0, y) = 10.0f * y;
    const PassResult r = RunPass(input, Shape::Sign, 0.0f, alfa);
    for (int c = 0; c < 3; ++c) {
      EXPECT_FLOAT_EQ(r.appearance.at(c, 0, 0), -1.0f) << "alfa " << alfa;
      EXPECT_EQ(r.appearance.at(c, 0, 1), 0.0f) << "alfa " << alfa;
      EXPECT_FLOAT_EQ(r.appearance.at(c, 0, 2), 1.0f) << "alfa " << alfa;
    }
  }
}

TEST(ReferenceEngine, UniformImageAndSinglePixelGiveZero) {
  FloatPlaneSet uniform(4, 3);
  for (int c = 0; c < 3; ++c)
    for (float& v : uniform.channel(c).values()) v = 77.0f;
  const PassResult r = RunPass(uniform, Shape::Slope, 0.2f, 0.01f);
  for (int c = 0; c < 3; ++c)
    for (float v : r.appearance.channel(c).values()) EXPECT_EQ(v, 0.0f);

  // A single pixel has no partner and so no weight: 0, not 0 / 0.
  const PassResult single = RunPass(Column({42.0f}), Shape::Sign, 0.0f, 0.01f);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(single.appearance.at(c, 0, 0), 0.0f);
}

// The defining sums in double precision, written the direct way: every pixel against every
// other pixel, no tables, no pair symmetry.
double DirectAppearance(const FloatPlaneSet& input, const DistanceTable& weights, int c, int px,
                        int py, Shape shape, float x) {
  const std::int64_t levels = LevelCount(shape, x);
  double sum = 0, weight_sum = 0;
  for (int qx = 0; qx < input.width(); ++qx)
    for (int qy = 0; qy < input.height(); ++qy) {
      if (qx == px && qy == py) continue;
      const double w = weights.at(std::abs(qx - px), std::abs(qy - py));
      // Added before the zero test below, so a partner whose difference truncates to 0 still
      // enlarges the divisor.
      weight_sum += 255 * w;
      const double t = std::trunc(double{input.at(c, px, py)} - input.at(c, qx, qy));
      const double m = std::fabs(t);
      if (m == 0) continue;
      // Sign is tested first, so the division by x is not reached for that shape, whose x is 0
      // here. For Slope, m / x is the difference times the slope.
      const double response = shape == Shape::Sign || m > levels ? 255 : m / x;
      sum += (t > 0 ? 1 : -1) * response * w;
    }
  return weight_sum == 0 ? 0 : sum / weight_sum;
}

TEST(ReferenceEngine, AgreesWithTheDirectDefinitionOnRandomImages) {
  struct Case { int w, h; Shape shape; double slope; float alfa; bool whole; };
  const Case cases[] = {
      {6, 5, Shape::Sign, 0, 0.01f, true},    {7, 3, Shape::Slope, 5, 0.01f, true},
      {4, 9, Shape::Slope, 1, 0.3f, true},    {5, 5, Shape::Slope, 0.5, 0.0f, false},
      {8, 2, Shape::Slope, 255, 3.0f, false}, {1, 8, Shape::Sign, 0, 0.01f, false},
  };
  unsigned seed = 1;
  for (const Case& c : cases) {
    const FloatPlaneSet input = testing::RandomPlanes(c.w, c.h, seed++, c.whole);
    // The slope is 0 in the Sign rows, so the inverse is taken only for Slope.
    const float x = c.shape == Shape::Slope ? static_cast<float>(1.0 / c.slope) : 0.0f;
    const PassResult r = RunPass(input, c.shape, x, c.alfa);
    DistanceTable weights(c.w, c.h);
    FillDistanceTable(0, c.alfa, weights);
    for (int ch = 0; ch < 3; ++ch)
      for (int px = 0; px < c.w; ++px)
        for (int py = 0; py < c.h; ++py)
          ASSERT_NEAR(r.appearance.at(ch, px, py),
                      DirectAppearance(input, weights, ch, px, py, c.shape, x), 1e-5)
              << c.w << "x" << c.h << " channel " << ch << " pixel " << px << "," << py;
  }
}

// The image is one row high, so the width alone sets how many progress lines come.
std::vector<std::string> ProgressLinesOfWidth(int width) {
  const PassResult r = RunPass(testing::RandomPlanes(width, 1, 3), Shape::Sign, 0.0f, 0.01f);
  return r.log;
}

// The expected lines fit a step of width / 20 columns, rounded down, with percentages truncated.
// For 130 the step is 6: 6 / 130 gives 4%, 12 / 130 gives 9%, and the 21st step, 126 / 130, gives
// 96%.
TEST(ReferenceEngine, ProgressLinesForWidthsOneHundredAndOneHundredThirty) {
  std::vector<std::string> expected{"Calculating visual appearance...", "0%"};
  for (int p = 5; p <= 95; p += 5) expected.push_back(std::to_string(p) + "%");
  expected.push_back("100%");
  EXPECT_EQ(ProgressLinesOfWidth(100), expected);

  const std::vector<std::string> lines = ProgressLinesOfWidth(130);
  // The heading and 0%, then 21 steps, then 100%. The assertion ends the test on a shorter log,
  // before the indexing below could run past its end.
  ASSERT_EQ(lines.size(), 2u + 21u + 1u);
  EXPECT_EQ(lines[2], "4%");
  EXPECT_EQ(lines[3], "9%");
  EXPECT_EQ(lines[22], "96%");
  EXPECT_EQ(lines.back(), "100%");
}

TEST(ReferenceEngine, BelowTwentyColumnsEveryColumnIsAStep) {
  // Width 5 expects lines for columns 1, 2 and 3 but no 80% before the closing 100%; width 1 has
  // no step between 0% and 100%.
  EXPECT_EQ(ProgressLinesOfWidth(5), (std::vector<std::string>{
                                         "Calculating visual appearance...", "0%", "20%", "40%", "60%", "100%"}));
  EXPECT_EQ(ProgressLinesOfWidth(1),
            (std::vector<std::string>{"Calculating visual appearance...", "0%", "100%"}));
}

}  // namespace
}  // namespace orvex
