#include "subsample/full_resolution_rebuild.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include "forced_simd_target.h"
#include "full_resolution_rebuild_oracle.h"
#include "subsample/column_rebuild.h"
#include "subsample/subsample_image.h"
#include "test_images.h"

namespace orvex {
namespace {

// The planes a sub-sampled job hands to the rebuild, at full size, with the same levels
// in all three channels.
class Rebuild {
 public:
  Rebuild(int width, int height, int factor)
      : width_(width), height_(height), factor_(factor), original_(width, height),
        block_means_(width, height), output_(width, height) {}

  void SetPixels(float level) {
    for (int x = 0; x < width_; ++x)
      for (int y = 0; y < height_; ++y) SetPixel(x, y, level);
  }
  void SetPixel(int x, int y, float level) {
    for (int c = 0; c < 3; ++c) original_.at(c, x, y) = level;
  }
  // Cell (X, Y) of the small grid: a block's mean and its scaled level.
  void SetCell(int x, int y, float mean, std::int32_t scaled) {
    for (int c = 0; c < 3; ++c) {
      block_means_.at(c, x, y) = mean;
      output_.at(c, x, y) = scaled;
    }
  }

  FloatPlaneSet& original() { return original_; }
  FloatPlaneSet& block_means() { return block_means_; }
  IntPlaneSet& output() { return output_; }

  bool Run(const CancellationToken& cancel = {}) {
    return RebuildFullResolution(factor_, original_, block_means_, output_, width_, height_, 0, cancel);
  }

  // The rebuilt level of (x, y), which must be the same in every channel.
  std::int32_t At(int x, int y) const {
    EXPECT_EQ(output_.at(0, x, y), output_.at(1, x, y)) << x << " " << y;
    EXPECT_EQ(output_.at(0, x, y), output_.at(2, x, y)) << x << " " << y;
    return output_.at(0, x, y);
  }

 private:
  int width_;
  int height_;
  int factor_;
  FloatPlaneSet original_;
  FloatPlaneSet block_means_;
  IntPlaneSet output_;
};

TEST(RebuildFullResolution, FactorOneGivesBackTheScaledSmallResult) {
  // Every pixel is its block's centre and its own cell holds its level.
  const int width = 23;
  const int height = 17;
  Rebuild rebuild(width, height, 1);
  rebuild.original() = testing::RandomPlanes(width, height, 3);
  rebuild.block_means() = rebuild.original().Clone();
  std::mt19937 random(5);
  std::uniform_int_distribution<std::int32_t> level(0, 255);
  for (int c = 0; c < 3; ++c)
    for (int x = 0; x < width; ++x)
      for (int y = 0; y < height; ++y) rebuild.output().at(c, x, y) = level(random);
  const IntPlaneSet scaled = rebuild.output().Clone();

  ASSERT_TRUE(rebuild.Run());
  for (int c = 0; c < 3; ++c)
    for (int x = 0; x < width; ++x)
      for (int y = 0; y < height; ++y)
        ASSERT_EQ(rebuild.output().at(c, x, y), scaled.at(c, x, y)) << c << " " << x << " " << y;
}

// Factor 1 on a 3 x 3 grid: the centre pixel maps through its own cell's plus
// neighbourhood alone, so one case shows which samples a curve is drawn through.
struct CurveCase {
  const char* name;
  float level;
  // Input and scaled level of the cells in visiting order: own, next row, next column,
  // previous row, previous column.
  std::array<std::pair<float, std::int32_t>, 5> cells;
  std::int32_t expected;
};

class FullResolutionRebuildCurve : public ::testing::TestWithParam<CurveCase> {};

TEST_P(FullResolutionRebuildCurve, MapsTheCentrePixel) {
  const CurveCase& p = GetParam();
  Rebuild rebuild(3, 3, 1);
  rebuild.SetPixel(1, 1, p.level);
  // Written out rather than taken from the rebuild's own order, which is what is tested.
  constexpr std::array<std::pair<int, int>, 5> kVisitingOrder{{{0, 0}, {0, 1}, {1, 0}, {0, -1}, {-1, 0}}};
  for (std::size_t k = 0; k < kVisitingOrder.size(); ++k)
    rebuild.SetCell(1 + kVisitingOrder[k].first, 1 + kVisitingOrder[k].second, p.cells[k].first,
                    p.cells[k].second);
  ASSERT_TRUE(rebuild.Run());
  EXPECT_EQ(rebuild.At(1, 1), p.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Samples, FullResolutionRebuildCurve,
    ::testing::Values(
        // Equal input levels: the first cell visited supplies the output level.
        CurveCase{"EqualLevelsNextRowFirst", 100, {{{50, 1}, {100, 11}, {100, 22}, {100, 33}, {100, 44}}}, 11},
        CurveCase{"EqualLevelsPreviousRowBeforeColumn", 100, {{{50, 1}, {60, 2}, {70, 3}, {100, 33}, {100, 44}}}, 33},
        CurveCase{"EqualLevelsOwnCellFirst", 100, {{{100, 7}, {100, 11}, {100, 22}, {100, 33}, {100, 44}}}, 7},
        // Upper samples 150 -> 120 (next row) and 150 -> 220 (next column): the line from
        // 50 -> 20 through 150 -> 120 gives 70; through 150 -> 220 it would give 120.
        CurveCase{"EqualUpperLevelsFirstVisited", 100, {{{50, 20}, {150, 120}, {150, 220}, {40, 0}, {30, 0}}}, 70},
        // Nearest lower 95 -> 60, nearest upper 105 -> 150: slope 9, 60 + 5 * 9.
        CurveCase{"NearestOnEachSide", 100, {{{90, 50}, {110, 200}, {80, 10}, {105, 150}, {95, 60}}}, 105},
        // Only lower samples: 90 -> 100 up to (255, 255), 100 + 10 * 155 / 165 = 109.39.
        CurveCase{"OnlyLowerSamples", 100, {{{80, 60}, {90, 100}, {50, 10}, {20, 5}, {70, 30}}}, 109},
        // Only upper samples: (0, 0) up to 120 -> 130, 100 * 130 / 120 = 108.33.
        CurveCase{"OnlyUpperSamples", 100, {{{200, 250}, {150, 180}, {120, 130}, {250, 255}, {180, 200}}}, 108},
        // A pixel at 255 on a cell of 255: both inputs 255, slope 1, the cell's level.
        CurveCase{"TopLevelOnATopCell", 255, {{{255, 200}, {0, 9}, {0, 9}, {0, 9}, {0, 9}}}, 200},
        // Scaled levels never leave 0..255; were one to, the result would be clamped.
        CurveCase{"ClampedAbove", 100, {{{100, 300}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}}, 255},
        CurveCase{"ClampedBelow", 100, {{{100, -7}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}}, 0},
        // A cell exactly 255 above or below is never taken; the anchor stands in. A
        // sample beyond 0..255, which no job produces, is what makes the anchor visible:
        // -10 -> 20 up to (255, 255) gives 28.87; up to the cell 255 -> 100, 23.02.
        CurveCase{"CellAFullRangeAboveLeavesTheAnchor", 0, {{{-10, 20}, {255, 100}, {-20, 0}, {-20, 0}, {-20, 0}}}, 28},
        // (0, 0) up to 265 -> 255 gives 245.38; from the cell 0 -> 100, 249.15.
        CurveCase{"CellAFullRangeBelowLeavesTheAnchor", 255, {{{265, 255}, {0, 100}, {270, 255}, {270, 255}, {270, 255}}}, 245}),
    [](const ::testing::TestParamInfo<CurveCase>& info) { return std::string(info.param.name); });

// A 3 x 3 grid where every block mean is 100 and every pixel is 100, so a block's curve
// sends the pixel to the scaled level of the first cell of its plus neighbourhood inside
// the grid: 11 + 20 X + 60 Y for block (X, Y) inside it. For the pixels of block (1, 1)
// that is 91 for the block itself, 71 and 111 for the previous and next column, 31 and
// 151 for the previous and next row.
struct BlendCase {
  const char* name;
  int factor;
  int x;
  int y;
  std::int32_t expected;
};

class FullResolutionRebuildBlend : public ::testing::TestWithParam<BlendCase> {};

TEST_P(FullResolutionRebuildBlend, WeighsThreeBlocksByInverseDistance) {
  const BlendCase& p = GetParam();
  Rebuild rebuild(3 * p.factor, 3 * p.factor, p.factor);
  rebuild.SetPixels(100);
  for (int x = 0; x < 3; ++x)
    for (int y = 0; y < 3; ++y) rebuild.SetCell(x, y, 100, 11 + 20 * x + 60 * y);
  ASSERT_TRUE(rebuild.Run());
  EXPECT_EQ(rebuild.At(p.x, p.y), p.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Pixels, FullResolutionRebuildBlend,
    ::testing::Values(
        // Factor 2, h = 1: every offset looks back to the previous column and row.
        BlendCase{"F2Centre", 2, 3, 3, 91},  // offset (1, 1): its own block alone
        BlendCase{"F2Corner", 2, 2, 2, 64},  // three at sqrt 2: 193 / 3 = 64.33
        BlendCase{"F2RightOfCorner", 2, 3, 2, 62},  // distances 1, sqrt 5, 1: 62.83
        BlendCase{"F2BelowCorner", 2, 2, 3, 71},  // distances 1, 1, sqrt 5: 71.86
        // Block (1, 0): its previous row lies outside the grid and draws on cell (1, 0)
        // through its next row: (31 + 11 + 31) / 3 = 24.33.
        BlendCase{"F2FirstBlockRow", 2, 2, 0, 24},
        // Factor 3, h = 1: offset 2 looks ahead, and the previous block's centre counts at
        // -h, one pixel nearer than its middle pixel.
        BlendCase{"F3Centre", 3, 4, 4, 91},
        BlendCase{"F3PreviousColumnAtMinusH", 3, 3, 4, 71},  // 1, 1, sqrt 5: 71.86
        BlendCase{"F3PreviousColumnAndNextRow", 3, 3, 5, 97},  // sqrt 2, sqrt 2, sqrt 5: 97.82
        BlendCase{"F3NextColumn", 3, 5, 3, 73},  // sqrt 2, sqrt 5, sqrt 2: 73.01
        BlendCase{"F3NextColumnAndNextRow", 3, 5, 5, 113}),  // sqrt 2, sqrt 5, sqrt 5: 113.34
    [](const ::testing::TestParamInfo<BlendCase>& info) { return std::string(info.param.name); });

TEST(RebuildFullResolution, PixelsBeyondTheLastWholeBlockColumnUseThePreviousColumnCell) {
  // Width 10, factor 4: a 2 x 1 grid, and columns 8 and 9 belong to block 2, outside it.
  Rebuild rebuild(10, 4, 4);
  rebuild.SetPixels(100);
  rebuild.SetCell(0, 0, 100, 200);
  rebuild.SetCell(1, 0, 100, 40);
  ASSERT_TRUE(rebuild.Run());
  // Own block (2, 0) and previous column (1, 0) both map 100 to 40 through cell (1, 0);
  // the row neighbour has no cell and maps 100 to 100.
  // (9, 2), offsets (1, 2): distances 1, 3, sqrt 17 -> 49.23.
  EXPECT_EQ(rebuild.At(9, 2), 49);
  // (9, 3), offsets (1, 3): next row; distances sqrt 2, sqrt 10, sqrt 10 -> 54.16.
  EXPECT_EQ(rebuild.At(9, 3), 54);
}

TEST(RebuildFullResolution, TheWeightedSumIsRoundedBeforeTheDivision) {
  // Factor 8, one cell of 123 -> 123: every curve maps 123 to 123. At offset (0, 0) the
  // three distances are equal and the sum rounded to float falls just below 3 * 123 / d.
  Rebuild rebuild(8, 8, 8);
  rebuild.SetPixels(123);
  rebuild.SetCell(0, 0, 123, 123);
  ASSERT_TRUE(rebuild.Run());
  EXPECT_EQ(rebuild.At(0, 0), 122);
  EXPECT_EQ(rebuild.At(4, 4), 123);  // the centre takes its own block's level alone
}

TEST(RebuildFullResolution, AnEmptySmallGridMapsEveryLevelToItselfBeforeTheBlend) {
  // Factor 200 over 100 x 75: every curve is the identity, so only the rounding of the
  // blend can move a pixel, and only to one level below.
  const int width = 100;
  const int height = 75;
  Rebuild rebuild(width, height, 200);
  rebuild.original() = testing::RandomPlanes(width, height, 11);
  const FloatPlaneSet source = rebuild.original().Clone();
  ASSERT_TRUE(rebuild.Run());
  for (int c = 0; c < 3; ++c)
    for (int x = 0; x < width; ++x)
      for (int y = 0; y < height; ++y) {
        const auto v = static_cast<std::int32_t>(source.at(c, x, y));
        const std::int32_t rebuilt = rebuild.output().at(c, x, y);
        ASSERT_TRUE(rebuilt == v || (v > 0 && rebuilt == v - 1)) << v << " -> " << rebuilt;
      }
}

TEST(RebuildFullResolution, ACancelledRebuildLeavesTheOutputAlone) {
  Rebuild rebuild(16, 16, 4);
  rebuild.SetPixels(200);
  rebuild.SetCell(1, 1, 100, 50);
  CancellationToken cancel;
  cancel.Cancel();
  EXPECT_FALSE(rebuild.Run(cancel));
  EXPECT_EQ(rebuild.At(1, 1), 50);
  EXPECT_EQ(rebuild.At(15, 15), 0);
}

// How the levels of a random rebuild are drawn.
enum class Levels {
  JobLike,      // a grainy gradient, its block means, scaled levels 0..255
  FewLevels,    // a handful of levels at both ends and the middle: ties, cells 255 apart,
                // equal mapped levels whose blends land on whole numbers
  Uniform,      // every level 0..255 equally likely
  BeyondRange,  // whole numbers -300..600, which no job produces
  Fractions,    // levels that are not whole numbers
  Huge,         // whole numbers far beyond any level
};

struct OracleCase {
  const char* name;
  Levels levels;
};

// One random rebuild: factor 1..9 and a size up to about six blocks each way, any
// remainder included, so that partial blocks and grids without cells come up; from seed
// kSmallFactorSeeds on, factors whose blocks have too many offsets to tabulate their
// blends of equal levels.
struct RandomRebuild {
  int factor;
  int width;
  int height;
  FloatPlaneSet original;
  FloatPlaneSet block_means;
  IntPlaneSet output;
};

constexpr unsigned kSmallFactorSeeds = 90;
constexpr unsigned kSeeds = kSmallFactorSeeds + 3;

RandomRebuild MakeRandomRebuild(Levels levels, unsigned seed) {
  std::mt19937 random(seed);
  constexpr std::array<int, 3> kLargeFactors{65, 66, 97};
  const bool small = seed < kSmallFactorSeeds;
  const int factor =
      small ? 1 + static_cast<int>(seed % 9) : kLargeFactors[seed % kLargeFactors.size()];
  std::uniform_int_distribution<int> size(small ? 1 : factor,
                                          small ? 6 * factor + 5 : 2 * factor + 5);
  RandomRebuild r{factor, size(random), size(random), {}, {}, {}};
  r.original = FloatPlaneSet(r.width, r.height);
  r.block_means = FloatPlaneSet(r.width, r.height);
  r.output = IntPlaneSet(r.width, r.height);

  constexpr std::array<int, 8> kFew{0, 1, 2, 127, 128, 253, 254, 255};
  std::uniform_int_distribution<int> few(0, static_cast<int>(kFew.size()) - 1);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> grain(-3, 3);
  std::uniform_int_distribution<int> beyond(-300, 600);
  std::uniform_int_distribution<int> huge(-40000, 40000);
  std::uniform_real_distribution<float> fraction(0.0f, 255.0f);
  const auto level = [&](int x, int y, int c) -> float {
    switch (levels) {
      case Levels::JobLike:
        return static_cast<float>(std::clamp(40 + 3 * x + 2 * y + 30 * c + grain(random), 0, 255));
      case Levels::FewLevels: return static_cast<float>(kFew[few(random)]);
      case Levels::Uniform: return static_cast<float>(byte(random));
      case Levels::BeyondRange: return static_cast<float>(beyond(random));
      case Levels::Fractions: return fraction(random);
      case Levels::Huge: return static_cast<float>(huge(random));
    }
    return 0.0f;
  };
  for (int c = 0; c < 3; ++c)
    for (int x = 0; x < r.width; ++x)
      for (int y = 0; y < r.height; ++y) {
        r.original.at(c, x, y) = level(x, y, c);
        r.block_means.at(c, x, y) = level(x, y, c);
      }
  if (levels == Levels::JobLike) {
    FloatPlaneSet copy(r.width, r.height);
    SubsampleImage(r.original, r.block_means, r.width, r.height, factor, copy);
  }
  for (int c = 0; c < 3; ++c)
    for (int x = 0; x < r.width / factor; ++x)
      for (int y = 0; y < r.height / factor; ++y) {
        const float mean = r.block_means.at(c, x, y);
        std::int32_t scaled = 0;
        switch (levels) {
          case Levels::JobLike:
            scaled = std::clamp(static_cast<int>(mean) / 2 + 60 + grain(random), 0, 255);
            break;
          case Levels::FewLevels: scaled = kFew[few(random)]; break;
          case Levels::BeyondRange: scaled = beyond(random); break;
          case Levels::Huge: scaled = huge(random); break;
          default: scaled = byte(random); break;
        }
        r.output.at(c, x, y) = scaled;
      }
  return r;
}

class FullResolutionRebuildOracle : public ::testing::TestWithParam<OracleCase> {};

TEST_P(FullResolutionRebuildOracle, MatchesTheExtendedPrecisionDefinitionBitForBit) {
  const std::vector<std::int64_t> targets = hwy::SupportedAndGeneratedTargets();
  for (unsigned seed = 0; seed < kSeeds; ++seed) {
    const RandomRebuild r = MakeRandomRebuild(GetParam().levels, seed);
    IntPlaneSet expected = r.output.Clone();
    testing::FullResolutionRebuildOracle(r.factor, r.original, r.block_means, expected, r.width, r.height);
    for (std::int64_t target : targets) {
      const testing::ForcedSimdTarget forced(target);
      ASSERT_STREQ(ColumnRebuildTarget(), hwy::TargetName(target));
      for (int threads : {1, 2}) {
        IntPlaneSet rebuilt = r.output.Clone();
        ASSERT_TRUE(RebuildFullResolution(r.factor, r.original, r.block_means, rebuilt, r.width, r.height,
                                   threads, CancellationToken{}));
        for (int c = 0; c < 3; ++c)
          for (int x = 0; x < r.width; ++x)
            for (int y = 0; y < r.height; ++y)
              ASSERT_EQ(rebuilt.at(c, x, y), expected.at(c, x, y))
                  << "seed " << seed << ", factor " << r.factor << ", " << r.width << " x "
                  << r.height << ", " << hwy::TargetName(target) << ", " << threads
                  << " threads, channel " << c << " at " << x << ", " << y << " (level "
                  << r.original.at(c, x, y) << ")";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    RandomGrids, FullResolutionRebuildOracle,
    ::testing::Values(OracleCase{"JobLike", Levels::JobLike},
                      OracleCase{"FewLevels", Levels::FewLevels},
                      OracleCase{"Uniform", Levels::Uniform},
                      OracleCase{"BeyondRange", Levels::BeyondRange},
                      OracleCase{"Fractions", Levels::Fractions}, OracleCase{"Huge", Levels::Huge}),
    [](const ::testing::TestParamInfo<OracleCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvex
