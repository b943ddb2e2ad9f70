#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "appearance/visual_appearance.h"
#include "recording_log.h"
#include "test_images.h"

namespace orvex::testing {

struct PassOutput {
  FloatPlaneSet appearance;
  std::vector<std::string> log;
};

// One whole pass of `engine` over the top-left width x height of `input`, with its log.
inline PassOutput RunPass(AppearanceEngine engine, const FloatPlaneSet& input, int width, int height,
                          Shape shape, float x, const DistanceTable& weights, int threads) {
  PassOutput out{FloatPlaneSet(input.width(), input.height()), {}};
  RecordingLog log;
  CancellationToken cancel;
  EXPECT_TRUE(ComputeVisualAppearance(engine, input, out.appearance, width, height, shape, x, weights,
                                      PassContext{log, cancel, threads}));
  out.log = std::move(log.lines);
  return out;
}

inline PassOutput RunPass(AppearanceEngine engine, const FloatPlaneSet& input, Shape shape, float x,
                          const DistanceTable& weights, int threads = 0) {
  return RunPass(engine, input, input.width(), input.height(), shape, x, weights, threads);
}

// The input of the progress-line cases: random levels, or with `uniform` one level per
// channel (10 x the channel), which needs no convolution and comes out zero.
inline FloatPlaneSet ProgressCaseInput(int width, int height, bool uniform) {
  FloatPlaneSet input = RandomPlanes(width, height, 3);
  if (uniform)
    for (int ch = 0; ch < 3; ++ch)
      for (float& v : input.channel(ch).values()) v = static_cast<float>(10 * ch);
  return input;
}

inline void ExpectAllZero(const FloatPlaneSet& planes) {
  for (int ch = 0; ch < 3; ++ch)
    for (float v : planes.channel(ch).values()) ASSERT_EQ(v, 0.0f);
}

// Channels `channels` of `after` equal those of `before`, value for value.
inline void ExpectChannelsEqual(const FloatPlaneSet& after, const FloatPlaneSet& before,
                                std::initializer_list<int> channels) {
  for (int c : channels)
    for (std::size_t i = 0; i < after.channel(c).values().size(); ++i)
      ASSERT_EQ(after.channel(c).values()[i], before.channel(c).values()[i]) << c;
}

}  // namespace orvex::testing
