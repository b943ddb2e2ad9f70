#include "scaling/tone_scaling.h"

#include <limits>
#include <vector>

#include <gtest/gtest.h>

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
