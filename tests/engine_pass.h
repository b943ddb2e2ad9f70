#pragma once

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "appearance/visual_appearance.h"
#include "recording_log.h"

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

}  // namespace orvex::testing
