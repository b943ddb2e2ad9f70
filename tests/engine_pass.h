#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "appearance/distance_table.h"
#include "appearance/visual_appearance.h"

namespace orvex::testing {

// The distance table FillDistanceTable makes for this Alfa.
DistanceTable Weights(int width, int height, float alfa);

struct PassOutput {
  FloatPlaneSet appearance;
  std::vector<std::string> log;
};

// One whole pass of `engine` itself over the top-left width x height of `input`, with its
// log; an engine handed a pass it does not take throws std::logic_error.
PassOutput RunEngine(AppearanceEngine engine, const FloatPlaneSet& input, int width, int height, Shape shape,
                     float inverse_slope, const DistanceTable& weights, int threads);
PassOutput RunEngine(AppearanceEngine engine, const FloatPlaneSet& input, Shape shape, float inverse_slope,
                     const DistanceTable& weights, int threads = 0);

// The same with `engine` first resolved for the pass, as a job runs it: a named engine
// that does not take the pass is replaced by the one that computes it.
PassOutput RunPass(AppearanceEngine engine, const FloatPlaneSet& input, int width, int height, Shape shape,
                   float inverse_slope, const DistanceTable& weights, int threads);

// Every value's bits equal, so that -0 against +0 or one NaN against another shows; the
// first difference is named.
::testing::AssertionResult BitIdentical(const FloatPlaneSet& expected, const FloatPlaneSet& actual);

// The input of the progress-line cases: random levels, or with `uniform` one level per
// channel (10 x the channel), which needs no convolution and comes out zero.
FloatPlaneSet ProgressCaseInput(int width, int height, bool uniform);

void ExpectAllZero(const FloatPlaneSet& planes, std::initializer_list<int> channels = {0, 1, 2});

// Channels `channels` of `after` equal those of `before`, value for value.
void ExpectChannelsEqual(const FloatPlaneSet& after, const FloatPlaneSet& before, std::initializer_list<int> channels);

}  // namespace orvex::testing
