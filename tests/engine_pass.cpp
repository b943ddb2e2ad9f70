/*
 * Runs a single appearance pass into fresh output planes and gives back those planes with the log
 * lines the pass wrote, and compares planes for the tests. Each run builds its own RecordingLog
 * and CancellationToken, so nothing carries over between runs. The checks report through gtest, so
 * a mismatch fails the calling test with the channel named.
 */
#include "engine_pass.h"

#include <bit>
#include <cstdint>
#include <utility>

#include "recording_log.h"
#include "test_images.h"

namespace orvex::testing {

DistanceTable Weights(int width, int height, float alfa) {
  DistanceTable table(width, height);
  FillDistanceTable(kDistanceSurroundSilentSurround, alfa, table);
  return table;
}

PassOutput RunEngine(AppearanceEngine engine, const FloatPlaneSet& input, int width, int height, Shape shape,
                     float inverse_slope, const DistanceTable& weights, int threads) {
  // The planes take the input's size even when width and height cover just a part of it, so
  // results of one input can be compared whole.
  PassOutput out{FloatPlaneSet(input.width(), input.height()), {}};
  RecordingLog log;
  CancellationToken cancel;
  // EXPECT rather than ASSERT, because gtest's fatal checks need a function that returns void. A
  // pass that returns false fails the test, yet its output still reaches the caller.
  EXPECT_TRUE(RunAppearanceEngine(engine, input, out.appearance, width, height, shape, inverse_slope, weights,
                                  PassContext{log, cancel, threads}));
  out.log = std::move(log.lines);
  return out;
}

PassOutput RunEngine(AppearanceEngine engine, const FloatPlaneSet& input, Shape shape, float inverse_slope,
                     const DistanceTable& weights, int threads) {
  return RunEngine(engine, input, input.width(), input.height(), shape, inverse_slope, weights, threads);
}

PassOutput RunPass(AppearanceEngine engine, const FloatPlaneSet& input, int width, int height, Shape shape,
                   float inverse_slope, const DistanceTable& weights, int threads) {
  PassOutput out{FloatPlaneSet(input.width(), input.height()), {}};
  RecordingLog log;
  CancellationToken cancel;
  EXPECT_TRUE(ComputeVisualAppearance(engine, input, out.appearance, width, height, shape, inverse_slope, weights,
                                      PassContext{log, cancel, threads}));
  out.log = std::move(log.lines);
  return out;
}

::testing::AssertionResult BitIdentical(const FloatPlaneSet& expected, const FloatPlaneSet& actual) {
  // Sizes come first: the loops below index both sets by the expected size.
  if (expected.width() != actual.width() || expected.height() != actual.height())
    return ::testing::AssertionFailure() << "planes of " << expected.width() << " x " << expected.height()
                                         << " against " << actual.width() << " x " << actual.height();
  for (int c = 0; c < FloatPlaneSet::kChannels; ++c)
    for (int x = 0; x < expected.width(); ++x)
      for (int y = 0; y < expected.height(); ++y) {
        const float e = expected.at(c, x, y);
        const float a = actual.at(c, x, y);
        // With ==, a NaN would differ from itself; by bits, the same NaN on both sides passes.
        if (std::bit_cast<std::uint32_t>(e) != std::bit_cast<std::uint32_t>(a))
          return ::testing::AssertionFailure()
                 << "channel " << c << " pixel (" << x << ", " << y << "): expected " << e << ", got " << a;
      }
  return ::testing::AssertionSuccess();
}

FloatPlaneSet ProgressCaseInput(int width, int height, bool uniform) {
  FloatPlaneSet input = RandomPlanes(width, height, 3);
  if (uniform)
    for (int ch = 0; ch < 3; ++ch)
      for (float& v : input.channel(ch).values()) v = static_cast<float>(10 * ch);
  return input;
}

// Takes -0 as zero, while a NaN fails. ASSERT leaves just this helper, so the calling test runs
// on.
void ExpectAllZero(const FloatPlaneSet& planes, std::initializer_list<int> channels) {
  for (int ch : channels)
    for (float v : planes.channel(ch).values()) ASSERT_EQ(v, 0.0f) << "channel " << ch;
}

// The bound comes from `after`, so `before` needs at least as many values.
void ExpectChannelsEqual(const FloatPlaneSet& after, const FloatPlaneSet& before, std::initializer_list<int> channels) {
  for (int c : channels)
    for (std::size_t i = 0; i < after.channel(c).values().size(); ++i)
      ASSERT_EQ(after.channel(c).values()[i], before.channel(c).values()[i]) << c;
}

}  // namespace orvex::testing
