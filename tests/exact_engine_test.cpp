#include "appearance/exact_engine.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include "appearance/exact_kernel.h"
#include "appearance/exact_levels.h"
#include "engine_pass.h"
#include "forced_simd_target.h"
#include "support/parallel_tasks.h"
#include "test_images.h"

namespace orvex {
namespace {

using testing::BitIdentical;
using testing::PassOutput;
using testing::RunEngine;
using testing::Weights;

float InverseSlope(double slope) { return static_cast<float>(1.0 / slope); }

// ---------------------------------------------------------------- level values

// Every level of every offset of whole tables: the recomputed value is the table's float.
// Alfa 3 reaches subnormal and zero weights, where slopes 2.5 and 3 fall back to
// Quotient; slope 8/3 (x = 3/8) always needs it.
TEST(ExactLevels, RecomputedValuesEqualTheLevelTables) {
  const double slopes[] = {5, 2.5, 1, 0.5, 255, 3, 7, 10, 100, 1.7, 8.0 / 3.0, 0.01};
  for (float alfa : {0.0f, 0.01f, 0.3f, 3.0f}) {
    const DistanceTable table = Weights(96, 80, alfa);
    float smallest = std::numeric_limits<float>::infinity();
    for (float w : table.values())
      if (w > 0) smallest = std::min(smallest, w);
    for (double slope : slopes) {
      const float x = InverseSlope(slope);
      // Every level a difference of whole numbers 0..255 can reach, and up to L beyond.
      const std::int64_t highest = std::min<std::int64_t>(LevelCount(Shape::Slope, x), 1024);
      const LevelFormula formula = ChooseLevelFormula(x, highest, smallest);
      for (float w : table.values()) {
        const double factor = LevelFactor(formula, w, x);
        for (std::int64_t m = 1; m <= highest; ++m)
          ASSERT_EQ(std::bit_cast<std::uint32_t>(RecomputedLevelResponse(formula, m, factor, x)),
                    std::bit_cast<std::uint32_t>(LevelResponse(Shape::Slope, m, w, x)))
              << "slope " << slope << " alfa " << alfa << " w " << w << " level " << m;
      }
    }
  }
}

TEST(ExactLevels, ProductIsChosenForTheCommonSlopes) {
  for (double slope : {5.0, 2.5, 1.0, 0.5, 255.0, 3.0, 10.0})
    EXPECT_EQ(ChooseLevelFormula(InverseSlope(slope), 255, 1e-6f), LevelFormula::Product) << slope;
  EXPECT_EQ(OddSignificand(0.375f), 3u);
  EXPECT_EQ(OddSignificand(1.0f), 1u);
  EXPECT_EQ(OddSignificand(0.2f), 13421773u);
}

// Random weights of every magnitude, subnormals included, against random slopes, among
// them small odd significands where Product is refused.
TEST(ExactLevels, RecomputedValuesEqualForRandomWeightsAndSlopes) {
  std::mt19937 random(11);
  std::int64_t product_cases = 0;
  for (int i = 0; i < 20000; ++i) {
    const float x = i % 4 == 0 ? std::ldexp(static_cast<float>(2 * (random() % 64) + 1),
                                            -static_cast<int>(random() % 8))
                               : std::uniform_real_distribution<float>(0.002f, 4.0f)(random);
    const auto w_bits = static_cast<std::uint32_t>(
        i % 3 == 0 ? random() % 0x00800000u : random() % 0x3F800001u);
    const float w = std::bit_cast<float>(w_bits);
    const std::int64_t highest = std::min<std::int64_t>(LevelCount(Shape::Slope, x), 255);
    const LevelFormula formula = ChooseLevelFormula(x, highest, w > 0 ? w : 1.0f);
    product_cases += formula == LevelFormula::Product;
    const double factor = LevelFactor(formula, w, x);
    for (std::int64_t m = 1; m <= highest; ++m)
      ASSERT_EQ(std::bit_cast<std::uint32_t>(RecomputedLevelResponse(formula, m, factor, x)),
                std::bit_cast<std::uint32_t>(LevelResponse(Shape::Slope, m, w, x)))
          << "x " << x << " w " << w << " level " << m;
  }
  EXPECT_GT(product_cases, 10000);
}

// x = 3/8: 15 * w / x can be a tie between two floats, which the rounded factor w / x
// breaks the wrong way; that is why the odd significand guards Product.
TEST(ExactLevels, SmallOddSignificandsBreakTheProduct) {
  const float x = 0.375f;
  EXPECT_EQ(ChooseLevelFormula(x, 96, 1e-3f), LevelFormula::Quotient);
  int mismatches = 0;
  for (std::uint32_t significand = 0xC00000u; significand < 0xC10000u && mismatches == 0; ++significand) {
    const float w = std::ldexp(static_cast<float>(significand), -24);
    const double factor = LevelFactor(LevelFormula::Product, w, x);
    for (int m = 1; m <= 96; ++m)
      mismatches += RecomputedLevelResponse(LevelFormula::Product, m, factor, x) !=
                    LevelResponse(Shape::Slope, m, w, x);
  }
  EXPECT_GT(mismatches, 0);
}

// ---------------------------------------------------------------- the engine against the reference

// Images that make the engines disagree if a lane, a tail, an order or a level is wrong.
enum class Pattern { Random, Fractions, Ramp, Checker, Photo, LargeWholes, Extremes };

const char* PatternName(Pattern p) {
  switch (p) {
    case Pattern::Random: return "random";
    case Pattern::Fractions: return "fractions";
    case Pattern::Ramp: return "ramp";
    case Pattern::Checker: return "checker";
    case Pattern::Photo: return "photo";
    case Pattern::LargeWholes: return "large whole numbers";
    case Pattern::Extremes: return "extremes";
  }
  return "?";
}

FloatPlaneSet MakeImage(Pattern pattern, int width, int height, unsigned seed) {
  if (pattern == Pattern::Random || pattern == Pattern::Fractions)
    return testing::RandomPlanes(width, height, seed, pattern == Pattern::Random);
  FloatPlaneSet planes(width, height);
  const std::vector<testing::Bgr> photo = pattern == Pattern::Photo
                                              ? testing::PhotoLikePixels(width, height, seed)
                                              : std::vector<testing::Bgr>{};
  for (int c = 0; c < 3; ++c)
    for (int x = 0; x < width; ++x)
      for (int y = 0; y < height; ++y) {
        const int i = x * height + y;
        float v = 0;
        switch (pattern) {
          case Pattern::Ramp: v = static_cast<float>((i * (c + 1) * 7) % 256); break;  // every difference
          case Pattern::Checker: v = (x + y + c) % 2 ? 255.0f : 0.0f; break;
          case Pattern::Photo: v = photo[static_cast<std::size_t>(y) * width + x][c]; break;
          // The whole-number kernel's limits, 2^23 either way, and -0.
          case Pattern::LargeWholes: {
            const float values[] = {-8388608.0f, 8388608.0f, -0.0f, 0.0f, 1.0f, -1.0f, 8388607.0f, 4096.0f};
            v = values[(i * 3 + c) % std::size(values)];
            break;
          }
          // Whole numbers past 2^23, negative ones, and NaN / infinities for the scalar path.
          case Pattern::Extremes: {
            const float values[] = {-3.0f, 8388608.0f, 8388610.0f, 0.0f, -0.0f, 17.0f,
                                    std::numeric_limits<float>::infinity(), std::nanf(""), 255.0f};
            v = values[(i * 5 + c) % std::size(values)];
            break;
          }
          default: break;
        }
        planes.at(c, x, y) = v;
      }
  return planes;
}

struct ShapeCase {
  const char* name;
  Shape shape;
  double slope;
};

void PrintTo(const ShapeCase& shape_case, std::ostream* out) { *out << shape_case.name; }

class ExactEngineMatchesReference : public ::testing::TestWithParam<ShapeCase> {};

// Sizes: single pixels, one row, one column, odd sizes, and columns longer than a block
// of rows (64) or shorter than a vector, so every tail length of every target shows.
TEST_P(ExactEngineMatchesReference, BitForBitOnEveryTargetAndThreadCount) {
  const ShapeCase shape_case = GetParam();
  const float x = shape_case.shape == Shape::Slope ? InverseSlope(shape_case.slope) : 0.0f;
  const std::pair<int, int> sizes[] = {{1, 1}, {1, 37}, {37, 1}, {2, 2},  {3, 5},
                                       {7, 17}, {17, 7}, {16, 16}, {5, 70}, {4, 129}};
  const Pattern patterns[] = {Pattern::Random, Pattern::Fractions, Pattern::Ramp,   Pattern::Checker,
                              Pattern::Photo,  Pattern::LargeWholes, Pattern::Extremes};
  const std::vector<std::int64_t> targets = hwy::SupportedAndGeneratedTargets();
  unsigned seed = 1;
  for (float alfa : {0.0f, 0.01f, 3.0f}) {
    for (const auto& [width, height] : sizes) {
      const DistanceTable weights = Weights(width, height, alfa);
      for (Pattern pattern : patterns) {
        const FloatPlaneSet input = MakeImage(pattern, width, height, seed++);
        const PassOutput expected =
            RunEngine(AppearanceEngine::Reference, input, width, height, shape_case.shape, x, weights, 1);
        for (std::int64_t target : targets) {
          const testing::ForcedSimdTarget forced(target);
          ASSERT_STREQ(WholeNumberKernelTarget(), hwy::TargetName(target));
          for (int threads : {1, 2}) {
            const PassOutput actual =
                RunEngine(AppearanceEngine::Exact, input, width, height, shape_case.shape, x, weights, threads);
            ASSERT_TRUE(BitIdentical(expected.appearance, actual.appearance))
                << width << "x" << height << " " << PatternName(pattern) << " alfa " << alfa
                << " on " << hwy::TargetName(target) << " with " << threads << " threads";
            ASSERT_EQ(expected.log, actual.log);
          }
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, ExactEngineMatchesReference,
    ::testing::Values(ShapeCase{"Sign", Shape::Sign, 0}, ShapeCase{"Slope5", Shape::Slope, 5},
                      ShapeCase{"Slope2_5", Shape::Slope, 2.5}, ShapeCase{"Slope1", Shape::Slope, 1},
                      ShapeCase{"Slope0_5", Shape::Slope, 0.5},
                      ShapeCase{"Slope255", Shape::Slope, 255},
                      // x = 3/8 takes the Quotient formula.
                      ShapeCase{"Slope8over3", Shape::Slope, 8.0 / 3.0}),
    [](const ::testing::TestParamInfo<ShapeCase>& info) { return std::string(info.param.name); });

// Negative or overflowing weights are no distance table's, but the pass accepts any.
TEST(ExactEngine, OddWeightTablesStillMatch) {
  const FloatPlaneSet input = testing::RandomPlanes(6, 9, 8);
  DistanceTable weights = Weights(6, 9, 0.01f);
  weights.at(1, 2) = -0.5f;
  weights.at(3, 0) = 1e38f;
  for (Shape shape : {Shape::Sign, Shape::Slope}) {
    const PassOutput expected = RunEngine(AppearanceEngine::Reference, input, 6, 9, shape, 0.2f, weights, 1);
    const PassOutput actual = RunEngine(AppearanceEngine::Exact, input, 6, 9, shape, 0.2f, weights, 2);
    EXPECT_TRUE(BitIdentical(expected.appearance, actual.appearance));
  }
}

// ---------------------------------------------------------------- the task runner

TEST(RunTasks, RunsEveryTaskOnceAndReportsInOrder) {
  for (int threads : {1, 3}) {
    std::vector<std::atomic<int>> runs(500);
    std::vector<int> reports;
    const bool completed = RunTasks(
        500, threads,
        [&](int task) {
          runs[task].fetch_add(1);
          return true;
        },
        [&](int started) { reports.push_back(started); });
    EXPECT_TRUE(completed);
    for (const auto& r : runs) EXPECT_EQ(r.load(), 1);
    ASSERT_FALSE(reports.empty());
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    EXPECT_EQ(reports.back(), 500);
  }
}

TEST(RunTasks, AFailedTaskStopsTheRest) {
  for (int threads : {1, 2}) {
    std::atomic<int> ran{0};
    int last_report = -1;
    const bool completed = RunTasks(
        100000, threads,
        [&](int task) {
          ran.fetch_add(1);
          return task != 10;
        },
        [&](int started) { last_report = started; });
    EXPECT_FALSE(completed);
    EXPECT_LT(ran.load(), 100000);
    EXPECT_LT(last_report, 100000);
  }
}

// A task that throws on a worker thread must not end the process: the others stop, and
// the first exception reaches the caller (the job's boundary names the file).
TEST(RunTasks, AThrowingTaskStopsTheRestAndItsExceptionReachesTheCaller) {
  constexpr int kTasks = 20000;
  for (int threads : {1, 2, 8}) {
    std::atomic<int> ran{0};
    std::atomic<int> after_throw{0};
    std::atomic<bool> thrown{false};
    EXPECT_THROW(
        (void)RunTasks(
            kTasks, threads,
            [&](int task) {
              ran.fetch_add(1);
              if (thrown.load()) after_throw.fetch_add(1);
              if (task == 10) {
                thrown.store(true);
                throw std::bad_alloc();
              }
              // Tasks that take a moment, as real ones do, so that a busy machine
              // descheduling the throwing worker does not let the others finish them all.
              std::this_thread::sleep_for(std::chrono::microseconds(20));
              return true;
            },
            [](int) {}),
        std::bad_alloc)
        << threads << " workers";
    EXPECT_LT(ran.load(), kTasks) << threads << " workers";
    // The others see the failure within a few tasks, not after the rest.
    EXPECT_LT(after_throw.load(), 1000) << threads << " workers";
  }
}

// Per-worker scratch relies on this: a worker index is below the thread count and is
// never held by two running tasks at once.
TEST(RunTasks, EachWorkerRunsOneTaskAtATime) {
  for (int threads : {1, 3}) {
    std::vector<std::atomic<int>> busy(static_cast<std::size_t>(threads));
    std::atomic<int> out_of_range{0};
    std::atomic<int> shared{0};
    const bool completed = RunTasks(
        300, threads,
        [&](int, int worker) {
          if (worker < 0 || worker >= threads) {
            out_of_range.fetch_add(1);
            return true;
          }
          std::atomic<int>& mine = busy[static_cast<std::size_t>(worker)];
          if (mine.fetch_add(1) != 0) shared.fetch_add(1);
          std::this_thread::sleep_for(std::chrono::microseconds(50));
          mine.fetch_sub(1);
          return true;
        },
        [](int) {});
    EXPECT_TRUE(completed);
    EXPECT_EQ(out_of_range.load(), 0);
    EXPECT_EQ(shared.load(), 0);
  }
}

}  // namespace
}  // namespace orvex
