// A grid job scales each channel from the columns its pass hands over, twice, writing the
// levels into the very planes the pass reads: held to scaling a stored plane of the same
// pass's appearance, and to stopping part-way.
#include "engine/grid_scaling.h"

#include <atomic>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "appearance/grid_engine.h"
#include "appearance/weight_source.h"
#include "recording_log.h"
#include "scaling/mean_gray.h"
#include "scaling/tone_scaling.h"
#include "test_images.h"

namespace orvex {
namespace {

// Not a multiple of the cell, nor of a slice task's cells; a cell small enough for
// several node columns per task and many tasks per channel.
constexpr int kWidth = 301;
constexpr int kHeight = 203;
constexpr int kCell = 3;
constexpr float kAlfa = 0.01f;

// A photo-like picture's levels; with `flat_red`, a red channel of one level, which the
// pass hands over as zeros without slicing.
LevelPlaneSet PhotoLevels(bool flat_red) {
  const std::vector<testing::Bgr> pixels = testing::PhotoLikePixels(kWidth, kHeight, 7);
  LevelPlaneSet levels(kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      for (int c = 0; c < 3; ++c)
        levels.at(c, x, y) = flat_red && c == 2 ? 200 : pixels[static_cast<std::size_t>(y * kWidth + x)][c];
  return levels;
}

struct Case {
  const char* name;
  Scaling scaling;
  Shape shape;
  bool keep_gray;
  bool flat_red;
  int threads;
};

// Both rules, both shapes, the picture's own gray and the default, a channel of one level,
// one thread and two.
const Case kCases[] = {
    {"wpgw_slope_1_thread", Scaling::WPGW, Shape::Slope, false, false, 1},
    {"wpgw_slope_2_threads", Scaling::WPGW, Shape::Slope, false, false, 2},
    {"wpgw_kept_gray_2_threads", Scaling::WPGW, Shape::Slope, true, false, 2},
    {"wpgw_sign_flat_red_1_thread", Scaling::WPGW, Shape::Sign, true, true, 1},
    {"linear_slope_1_thread", Scaling::Linear, Shape::Slope, false, false, 1},
    {"linear_sign_2_threads", Scaling::Linear, Shape::Sign, false, false, 2},
    {"linear_kept_gray_flat_red_2_threads", Scaling::Linear, Shape::Slope, true, true, 2},
};

class GridScalingCase : public ::testing::TestWithParam<Case> {};

// The levels of the job's scaling, fed a column at a time, are those of ScaleChannel over
// a plane holding the pass's whole appearance, bit for bit; the progress lines are the
// pass's own.
TEST_P(GridScalingCase, GivesTheLevelsOfScalingAStoredPlane) {
  const Case& c = GetParam();
  const float inverse_slope = c.shape == Shape::Slope ? 0.2f : 0.0f;
  const LevelPlaneSet source = PhotoLevels(c.flat_red);
  const MeanGray gray = c.keep_gray ? ChannelMeanGray(source, kWidth, kHeight) : kDefaultMeanGray;
  const WeightSource weights(kAlfa);
  const CancellationToken cancel;

  testing::RecordingLog stored_lines;
  FloatPlaneSet appearance(kWidth, kHeight);
  ASSERT_TRUE(RunGridPass({source, kWidth, kHeight, c.shape, inverse_slope, weights, kCell},
                          {1, [&](int channel, int) { return IntoPlane(appearance.channel(channel)); }},
                          PassContext{stored_lines, cancel, c.threads}));
  LevelPlaneSet expected(kWidth, kHeight);
  for (int channel = 0; channel < 3; ++channel)
    ScaleChannel(c.scaling, appearance.channel(channel), gray[static_cast<std::size_t>(channel)],
                 expected.channel(channel), kWidth, kHeight, c.threads);

  testing::RecordingLog fused_lines;
  LevelPlaneSet levels = source.Clone();
  GridScaling scaling(c.scaling, gray, levels, kWidth);
  ASSERT_TRUE(RunGridPass({levels, kWidth, kHeight, c.shape, inverse_slope, weights, kCell}, scaling.Readings(),
                          PassContext{fused_lines, cancel, c.threads}));
  for (int channel = 0; channel < 3; ++channel)
    for (int x = 0; x < kWidth; ++x)
      for (int y = 0; y < kHeight; ++y)
        ASSERT_EQ(levels.at(channel, x, y), expected.at(channel, x, y))
            << "channel " << channel << " at " << x << ", " << y;
  EXPECT_EQ(fused_lines.lines, stored_lines.lines);
}

INSTANTIATE_TEST_SUITE_P(Cases, GridScalingCase, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A stop while the first channel's levels are being written ends the pass there: the
// slice hands over no more than the columns under way, the next channel is never asked
// for, and the pass reports itself unfinished, as the job then does.
TEST(GridScaling, AStopInTheSecondSliceLeavesThePassUnfinished) {
  for (const int threads : {1, 2}) {
    SCOPED_TRACE(threads);
    LevelPlaneSet levels = PhotoLevels(false);
    GridScaling scaling(Scaling::WPGW, kDefaultMeanGray, levels, kWidth);
    const GridReadings job = scaling.Readings();
    CancellationToken cancel;
    std::atomic<int> mapped = 0;
    int last_channel = -1;
    const GridReadings stopping{job.count, [&](int channel, int reading) {
                                  last_channel = channel;
                                  AppearanceColumnSink sink = job.sink(channel, reading);
                                  if (reading == 0) return sink;
                                  return AppearanceColumnSink([&, sink](int x, std::span<const float> column) {
                                    sink(x, column);
                                    ++mapped;
                                    cancel.Cancel();
                                  });
                                }};
    testing::RecordingLog log;
    EXPECT_FALSE(RunGridPass({levels, kWidth, kHeight, Shape::Slope, 0.2f, WeightSource(kAlfa), kCell}, stopping,
                             PassContext{log, cancel, threads}));
    EXPECT_GT(mapped.load(), 0);
    EXPECT_LT(mapped.load(), kWidth);
    EXPECT_EQ(last_channel, 0);
    EXPECT_TRUE(log.lines.empty() || log.lines.back() != "100%");
  }
}

}  // namespace
}  // namespace orvex
