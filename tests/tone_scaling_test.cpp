#include "scaling/tone_scaling.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include "forced_simd_target.h"
#include "scaling/level_mapping.h"
#include "scaling/mean_gray.h"

namespace orvex {
namespace {

// One channel's values in a column; the other two channels hold zeros.
FloatPlaneSet Channel(const std::vector<float>& values, int channel = 0) {
  FloatPlaneSet planes(1, static_cast<int>(values.size()));
  for (std::size_t y = 0; y < values.size(); ++y) planes.at(channel, 0, static_cast<int>(y)) = values[y];
  return planes;
}

std::vector<int> Linear(const std::vector<float>& values) {
  const FloatPlaneSet appearance = Channel(values);
  IntPlaneSet out(1, appearance.height());
  ScaleLinear(appearance, out, 1, appearance.height());
  return {out.channel(0).values().begin(), out.channel(0).values().end()};
}

std::vector<int> WPGW(const std::vector<float>& values, float gray) {
  const FloatPlaneSet appearance = Channel(values);
  IntPlaneSet out(1, appearance.height());
  ScaleWhitePointGrayWorld(appearance, MeanGray{gray, gray, gray}, out, 1, appearance.height());
  return {out.channel(0).values().begin(), out.channel(0).values().end()};
}

TEST(OutputRounding, HalvesRoundDownAndTheRangeIsClamped) {
  const std::pair<float, int> cases[] = {
      {3.5f, 3},  {3.51f, 4},  {255.5f, 255}, {255.6f, 255}, {-0.5f, 0}, {-0.6f, 0},
      {-7.0f, 0}, {0.0f, 0},   {1e30f, 255},  {-1e30f, 0},   {127.5f, 127}, {0.51f, 1}};
  for (const auto& [t, level] : cases) EXPECT_EQ(RoundOutputLevel(t), level) << "t = " << t;
  EXPECT_EQ(RoundOutputLevel(std::numeric_limits<float>::quiet_NaN()), 0);
}

TEST(ScaleLinear, MapsTheSpanOntoTheLevels) {
  EXPECT_EQ(Linear({-1, 0, 1}), (std::vector<int>{0, 127, 255}));
  // Nothing below the tiny positive start value: the scale starts at zero, not at 0.5.
  EXPECT_EQ(Linear({0.5f, 1.0f}), (std::vector<int>{127, 255}));
  EXPECT_EQ(Linear({0.3f, 0.3f}), (std::vector<int>{255, 255}));
  EXPECT_EQ(Linear({0, 0, 0}), (std::vector<int>{127, 127, 127}));
  EXPECT_EQ(Linear({-0.4f, -0.4f}), (std::vector<int>{127, 127}));
}

TEST(ScaleWhitePointGrayWorld, WhitePointAndGrayWorld) {
  EXPECT_EQ(WPGW({-1, 0, 0.5f, 1}, 127.5f), (std::vector<int>{0, 127, 191, 255}));
  EXPECT_EQ(WPGW({-1, 0, 0.5f, 1}, 100.0f), (std::vector<int>{0, 100, 177, 255}));
  EXPECT_EQ(WPGW({-2, -1}, 127.5f), (std::vector<int>{255, 255}));
  EXPECT_EQ(WPGW({0, 0}, 127.5f), (std::vector<int>{127, 127}));
  EXPECT_EQ(WPGW({0, 0}, 93.0f), (std::vector<int>{93, 93}));
}

TEST(Scaling, ChannelsAreScaledOnTheirOwnAndOnlyTheWorkingRegionIsWritten) {
  FloatPlaneSet appearance(3, 2);
  appearance.at(0, 0, 0) = 1.0f;   // blue spans 0..1
  appearance.at(1, 0, 0) = -1.0f;  // green spans -1..0
  appearance.at(2, 2, 1) = 4.0f;   // outside the 2 x 1 region: ignored
  IntPlaneSet out(3, 2);
  for (int c = 0; c < 3; ++c)
    for (int& v : out.channel(c).values()) v = -9;
  ScaleLinear(appearance, out, 2, 1);
  EXPECT_EQ(out.at(0, 0, 0), 255);
  EXPECT_EQ(out.at(0, 1, 0), 0);
  EXPECT_EQ(out.at(1, 0, 0), 0);
  EXPECT_EQ(out.at(1, 1, 0), 255);
  EXPECT_EQ(out.at(2, 0, 0), 127);
  EXPECT_EQ(out.at(0, 0, 1), -9);
  EXPECT_EQ(out.at(0, 2, 0), -9);
}

// The levels as the two rules write them down, value by value, in extended precision.
using Extended = long double;

std::vector<int> LinearByDefinition(const std::vector<float>& values) {
  float maximum = -3.4e38f;
  float minimum = 3.4e-38f;
  for (const float v : values) {
    maximum = std::max(maximum, v);
    minimum = std::min(minimum, v);
  }
  const float mid = static_cast<float>((static_cast<Extended>(maximum) + minimum) * 0.5L);
  const Extended span = static_cast<Extended>(maximum) + std::fabs(minimum);
  const float k = span != 0 ? static_cast<float>(256.0L / span) : 0.0f;
  std::vector<int> levels;
  for (const float v : values)
    levels.push_back(RoundOutputLevel(static_cast<float>((static_cast<Extended>(v) - mid) * k + 127.5L)));
  return levels;
}

std::vector<int> WhitePointGrayWorldByDefinition(const std::vector<float>& values, float gray) {
  float maximum = -3.4e38f;
  for (const float v : values) maximum = std::max(maximum, v);
  const float g = maximum != 0 ? static_cast<float>((255.0L - gray) / static_cast<Extended>(maximum)) : 0.0f;
  std::vector<int> levels;
  for (const float v : values) levels.push_back(RoundOutputLevel(static_cast<float>(static_cast<Extended>(v) * g + gray)));
  return levels;
}

// Values whose t lands a few float steps either side of every half, of every level and
// of the clamps (values within -maximum .. maximum, the plane's extremes), where a level
// computed any other way than the rule's is most likely to differ; then values from a
// photograph's range, the extremes, zeros of both signs and a NaN, which the extremes
// pass over.
std::vector<float> ValuesAtTheHalves(double gain, double offset, float maximum) {
  std::vector<float> values = {maximum, -maximum, 0.0f, -0.0f, 1e-30f, -1e-30f,
                               std::numeric_limits<float>::quiet_NaN()};
  for (int twice = -4; twice <= 2 * 257; ++twice) {
    const float at_half = static_cast<float>((twice / 2.0 - offset) / gain);
    float v = at_half;
    for (int step = 0; step < 6; ++step) v = std::nextafter(v, -maximum);
    for (int step = 0; step < 12; ++step, v = std::nextafter(v, maximum))
      values.push_back(std::clamp(v, -maximum, maximum));  // the extremes stay the plane's
  }
  std::mt19937 random(3);
  std::uniform_real_distribution<float> photo_range(-maximum, maximum);
  for (int i = 0; i < 20000; ++i) values.push_back(photo_range(random));
  return values;
}

// Every level is the rule's own, bit for bit, on every SIMD target the kernel is built
// for, also where t lies a hair from a half.
TEST(Scaling, LevelsAreTheRulesOwnOnEverySimdTargetAlsoAtTheHalves) {
  const float maximum = 1.7f;
  const float gray = 118.0f;
  const float wpgw_gain = static_cast<float>((255.0L - gray) / static_cast<Extended>(maximum));
  const std::vector<float> wpgw_values = ValuesAtTheHalves(wpgw_gain, gray, maximum);
  // Linear: mid 0 and k 256 / (2 * maximum) over values spanning -maximum .. maximum.
  const float linear_gain = static_cast<float>(256.0L / (2.0L * maximum));
  const std::vector<float> linear_values = ValuesAtTheHalves(linear_gain, 127.5, maximum);
  const std::vector<int> wpgw_expected = WhitePointGrayWorldByDefinition(wpgw_values, gray);
  const std::vector<int> linear_expected = LinearByDefinition(linear_values);
  for (const std::int64_t target : hwy::SupportedAndGeneratedTargets()) {
    const testing::ForcedSimdTarget forced(target);
    ASSERT_STREQ(LevelMappingTarget(), hwy::TargetName(target));
    SCOPED_TRACE(hwy::TargetName(target));
    EXPECT_EQ(WPGW(wpgw_values, gray), wpgw_expected);
    EXPECT_EQ(Linear(linear_values), linear_expected);
    // One byte a level, on two threads, as a grid job scales a channel.
    const FloatPlaneSet planes = Channel(wpgw_values);
    Plane<std::uint8_t> levels(1, planes.height());
    ScaleChannel(Scaling::WPGW, planes.channel(0), gray, levels, 1, planes.height(), 2);
    EXPECT_EQ(std::vector<int>(levels.values().begin(), levels.values().end()), wpgw_expected);
  }
}

// A stop ends the scaling of a channel within a column: a 200-megapixel channel takes
// seconds. What it leaves is of no use, and a stop set before writes nothing.
TEST(Scaling, AStopEndsAChannelsScaling) {
  Plane<float> appearance(300, 20);
  for (int x = 0; x < 300; ++x)
    for (int y = 0; y < 20; ++y) appearance.at(x, y) = static_cast<float>((x * 7 + y) % 50) - 20.0f;
  for (const Scaling scaling : {Scaling::Linear, Scaling::WPGW}) {
    CancellationToken stopped;
    stopped.Cancel();
    Plane<std::uint8_t> untouched(300, 20);
    ScaleChannel(scaling, appearance, 128.0f, untouched, 300, 20, 2, &stopped);
    EXPECT_TRUE(std::all_of(untouched.values().begin(), untouched.values().end(), [](std::uint8_t v) { return v == 0; }));
    Plane<std::uint8_t> scaled(300, 20);
    ScaleChannel(scaling, appearance, 128.0f, scaled, 300, 20, 2);
    EXPECT_FALSE(std::all_of(scaled.values().begin(), scaled.values().end(), [](std::uint8_t v) { return v == 0; }));
  }
}

TEST(MeanGray, TruncatedMeanPerChannel) {
  FloatPlaneSet input(2, 1);
  input.at(0, 0, 0) = 10;
  input.at(0, 1, 0) = 13;
  input.at(1, 0, 0) = 255;
  input.at(1, 1, 0) = 255;
  const MeanGray gray = ChannelMeanGray(input, 2, 1);
  EXPECT_EQ(gray[0], 11.0f);
  EXPECT_EQ(gray[1], 255.0f);
  EXPECT_EQ(gray[2], 0.0f);
}

TEST(MeanGray, SumsBeyondThirtyTwoBitsStayExact) {
  // 3000 x 3000 pixels of 255 total 2.3e9, past the 32-bit range.
  FloatPlaneSet input(3000, 3000);
  for (float& v : input.channel(0).values()) v = 255.0f;
  EXPECT_EQ(ChannelMeanGray(input, 3000, 3000)[0], 255.0f);
}

}  // namespace
}  // namespace orvex
