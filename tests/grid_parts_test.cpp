// The steps of the grid pass against their definitions, on small inputs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <random>
#include <vector>

#include "appearance/grid_convolution.h"
#include "appearance/grid_curves.h"
#include "appearance/grid_geometry.h"
#include "appearance/grid_kernel.h"
#include "appearance/grid_levels.h"
#include "appearance/grid_splat.h"
#include "appearance/grid_weight_sums.h"
#include "test_images.h"

namespace orvex {
namespace {

// Every pixel's normaliser is 1 / (255 * the sum over its partners), the origin entry
// counting as nothing; the reach leaves out no more than allowed and one less would.
TEST(GridWeightSums, MatchTheSumsOverEveryPartner) {
  struct Size {
    int width;
    int height;
  };
  for (const Size s :
       {Size{1, 6}, Size{6, 1}, Size{2, 2}, Size{7, 3}, Size{13, 11}, Size{40, 35}}) {
    const DistanceTable table = testing::RandomWeights(s.width, s.height, 9);
    for (int threads : {1, 3}) {
      const GridWeightSums sums(table, s.width, s.height, threads);
      EXPECT_TRUE(sums.Usable());
      double smallest = std::numeric_limits<double>::infinity();
      for (int x = 0; x < s.width; ++x)
        for (int y = 0; y < s.height; ++y) {
          double expected = 0;
          for (int qx = 0; qx < s.width; ++qx)
            for (int qy = 0; qy < s.height; ++qy)
              if (qx != x || qy != y) expected += table.at(std::abs(qx - x), std::abs(qy - y));
          smallest = std::min(smallest, expected);
          const int row = y < sums.QuarterHeight() ? y : s.height - 1 - y;
          ASSERT_NEAR(sums.QuarterColumn(x)[row], 1.0 / (255.0 * expected),
                      1e-6 / (255.0 * expected))
              << s.width << " x " << s.height << " pixel " << x << ", " << y;
        }
      EXPECT_NEAR(sums.SmallestSum(), smallest, 1e-9 * smallest);

      const auto box = [&](int r) {
        double sum = 0;
        for (int dx = -std::min(r, s.width - 1); dx <= std::min(r, s.width - 1); ++dx)
          for (int dy = -std::min(r, s.height - 1); dy <= std::min(r, s.height - 1); ++dy)
            if (dx != 0 || dy != 0) sum += table.at(std::abs(dx), std::abs(dy));
        return sum;
      };
      const double total = box(std::max(s.width, s.height));
      const double allowed = 0.05 * total;
      const int reach = sums.ReachLeavingOut(allowed);
      EXPECT_LE(total - box(reach), allowed + 1e-9 * total);
      if (reach > 0) {
        EXPECT_GT(total - box(reach - 1), allowed);
      }
    }
  }
}

TEST(GridWeightSums, TablesWithNegativeOrOverflowingWeightsAreNotUsable) {
  for (float bad : {-0.25f, 1e38f, std::numeric_limits<float>::quiet_NaN()}) {
    DistanceTable table = testing::RandomWeights(20, 15, 4);
    table.at(11, 13) = bad;
    EXPECT_FALSE(GridWeightSums(table, 20, 15, 2).Usable()) << bad;
  }
  DistanceTable origin_only = testing::RandomWeights(20, 15, 4);
  origin_only.at(0, 0) = -1.0f;  // never a partner's weight
  EXPECT_TRUE(GridWeightSums(origin_only, 20, 15, 2).Usable());
}

// A stop ends the sums between columns or rows (a 200-megapixel picture's take seconds),
// and they say they are of no use; untouched by a stop, they are whole.
TEST(GridWeightSums, AStopLeavesThemIncomplete) {
  const DistanceTable table = testing::RandomWeights(40, 30, 4);
  CancellationToken stopped;
  stopped.Cancel();
  const CancellationToken going;
  EXPECT_FALSE(GridWeightSums(WeightSource(table), 40, 30, 2, &stopped).Complete());
  EXPECT_TRUE(GridWeightSums(WeightSource(table), 40, 30, 2, &going).Complete());
  EXPECT_TRUE(GridWeightSums(table, 40, 30, 2).Complete());
}

// Each pixel's unit lands on its own level's slice, spread over four nodes with shares
// that sum to 1 and whose mean position is the pixel's: so the node sums of a level
// total its pixels, and their first moments total its pixels' positions. Run in bands of
// node columns as the pass does, whatever the band boundaries.
TEST(GridSplat, KeepsEveryLevelsMassAndPositions) {
  const int width = 53;
  const int height = 38;
  FloatPlaneSet planes = testing::RandomPlanes(width, height, 17);
  for (float& v : planes.channel(0).values()) v = std::floor(v / 32);  // levels 0..7
  const std::optional<LevelPlaneSet> levels = WholeLevels(planes, width, height, 2);
  ASSERT_TRUE(levels.has_value());
  const LevelSlots slots = ScanLevels(*levels, width, height, 2)[0];
  for (int cell : {1, 4, 7}) {
    const GridGeometry g = MakeGridGeometry(width, height, cell, 0, 0);
    for (int band : {1, 3, g.nodes_x}) {
      // Whatever the slices held before: each band clears its own node columns.
      std::vector<float> slices(static_cast<std::size_t>(slots.Count()) * g.NodeCount(), -99.0f);
      for (int first = 0; first < g.nodes_x; first += band)
        SplatNodeColumns(levels->channel(0), g, slots, slices.data(), first,
                         std::min(g.nodes_x, first + band));
      for (int s = 0; s < slots.Count(); ++s) {
        double mass = 0, mx = 0, my = 0, pixel_mass = 0, px = 0, py = 0;
        for (int i = 0; i < g.nodes_x; ++i)
          for (int j = 0; j < g.nodes_y; ++j) {
            const double v = slices[static_cast<std::size_t>(s) * g.NodeCount() +
                                    static_cast<std::size_t>(i) * g.nodes_y + j];
            mass += v;
            mx += v * i * cell;
            my += v * j * cell;
          }
        for (int x = 0; x < width; ++x)
          for (int y = 0; y < height; ++y)
            if (planes.at(0, x, y) ==
                static_cast<float>(slots.levels[static_cast<std::size_t>(s)])) {
              pixel_mass += 1;
              px += x;
              py += y;
            }
        EXPECT_NEAR(mass, pixel_mass, 1e-3) << "cell " << cell << " band " << band << " level "
                                            << slots.levels[static_cast<std::size_t>(s)];
        EXPECT_NEAR(mx, px, 1e-2 * cell) << "cell " << cell << " band " << band;
        EXPECT_NEAR(my, py, 1e-2 * cell) << "cell " << cell << " band " << band;
      }
    }
  }
}

// C(a) = sum over levels l of R(a - l) * count(l), summed directly, for Sign and slopes
// whose level count L is 3 (Slope 100), 52 (Slope 5) and beyond 255 (Slope 0.5), over a
// column longer than a block of rows; and the same curves, bit for bit, written in the
// counts' place, as a grid pass writes them.
TEST(ResponseCurves, AreTheResponseSumsOverTheLevels) {
  std::mt19937 random(5);
  std::uniform_real_distribution<float> count(0.0f, 50.0f);
  LevelSlots slots;
  slots.slot_of_level.fill(-1);
  for (int level = 0; level < LevelSlots::kLevels; ++level)
    if (level % 3 != 1 && level != 200) {
      slots.slot_of_level[static_cast<std::size_t>(level)] = slots.Count();
      slots.levels.push_back(level);
    }
  const int rows = 2 * ResponseCurves::kRowsPerBlock + 7;
  const std::size_t stride = static_cast<std::size_t>(rows) + 3;
  std::vector<float> counts(static_cast<std::size_t>(slots.Count()) * stride);
  for (float& c : counts) c = count(random);
  struct Case {
    Shape shape;
    double slope;
  };
  for (const Case c : {Case{Shape::Sign, 0}, Case{Shape::Slope, 100}, Case{Shape::Slope, 5},
                       Case{Shape::Slope, 0.5}}) {
    const float x = c.shape == Shape::Slope ? static_cast<float>(1.0 / c.slope) : 0.0f;
    const std::int64_t level_count = LevelCount(c.shape, x);
    const ResponseCurves curves(c.shape, x, slots);
    std::vector<float> result(static_cast<std::size_t>(slots.Count()) *
                              static_cast<std::size_t>(rows));
    std::vector<double> scratch(curves.ScratchSize());
    curves.ComputeColumn(counts.data(), stride, rows, result.data(), static_cast<std::size_t>(rows),
                         scratch.data());
    std::vector<float> in_place = counts;
    curves.ComputeColumn(in_place.data(), stride, rows, in_place.data(), stride, scratch.data());
    for (int s = 0; s < slots.Count(); ++s)
      for (int r = 0; r < rows; ++r) {
        double expected = 0;
        for (int t = 0; t < slots.Count(); ++t) {
          const int d =
              slots.levels[static_cast<std::size_t>(s)] - slots.levels[static_cast<std::size_t>(t)];
          if (d == 0) continue;
          const int m = std::abs(d);
          const double response =
              c.shape == Shape::Slope && m <= level_count ? m / static_cast<double>(x) : 255.0;
          expected += (d > 0 ? response : -response) *
                      counts[static_cast<std::size_t>(t) * stride + static_cast<std::size_t>(r)];
        }
        const float curve =
            result[static_cast<std::size_t>(s) * static_cast<std::size_t>(rows) + static_cast<std::size_t>(r)];
        ASSERT_NEAR(curve, expected, 1e-5 * (1 + std::fabs(expected)))
            << "slope " << c.slope << " level " << slots.levels[static_cast<std::size_t>(s)]
            << " row " << r;
        ASSERT_EQ(in_place[static_cast<std::size_t>(s) * stride + static_cast<std::size_t>(r)], curve)
            << "in place, slope " << c.slope << " level " << slots.levels[static_cast<std::size_t>(s)]
            << " row " << r;
      }
  }
}

// The cubic B-spline with the prefiltered node weights as coefficients passes through
// the weights at every node offset, a few nodes short of the reach's end.
TEST(GridKernel, InterpolatesTheWeightsAtTheNodes) {
  for (int cell : {3, 10}) {
    const auto weight = [](int dx, int dy) {
      return static_cast<double>(DistanceWeight(dx, dy, 0.01f));
    };
    const int reach = 20;
    const Plane<double> k = PrefilteredNodeWeights(weight, cell, reach, reach);
    const auto coefficient = [&](int i, int j) { return k.at(std::abs(i), std::abs(j)); };
    for (int i = 0; i <= reach - 4; ++i)
      for (int j = 0; j <= reach - 4; ++j) {
        double spline = 0;
        for (int a = -1; a <= 1; ++a)
          for (int b = -1; b <= 1; ++b)
            spline +=
                (a == 0 ? 4.0 : 1.0) / 6.0 * (b == 0 ? 4.0 : 1.0) / 6.0 * coefficient(i + a, j + b);
        // The filter's line stops 8 nodes beyond the origin, which the mirrored
        // coefficients here do not: a few 1e-5 of difference next to it.
        ASSERT_NEAR(spline, weight(i * cell, j * cell), 1e-4)
            << "cell " << cell << " node " << i << ", " << j;
      }
  }
}

// Linear convolution of the node values with the even kernel, as a direct sum: nothing
// wraps around, whatever the padding, the chunk boundaries and the columns left zero.
TEST(GridConvolution, IsTheDirectLinearConvolution) {
  struct Case {
    int width;
    int height;
    int reach_x;
    int reach_y;
    bool sparse;
  };
  std::mt19937 random(3);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  for (const Case c : {Case{37, 23, 36, 22, false}, Case{40, 9, 5, 8, true},
                       Case{1, 30, 0, 29, false}, Case{19, 1, 18, 0, false}}) {
    const SpectralGeometry g = MakeSpectralGeometry(c.width, c.height, c.reach_x, c.reach_y);
    Plane<float> kernel(c.reach_x + 1, c.reach_y + 1);
    for (float& k : kernel.values()) k = value(random);
    std::vector<float> nodes(static_cast<std::size_t>(c.width) * c.height);
    for (std::size_t i = 0; i < nodes.size(); ++i)
      nodes[i] = c.sparse && (i / c.height) % 20 < 17 ? 0.0f : value(random);
    const std::vector<float> before = nodes;
    GridConvolution::Workspace space(g);
    const GridConvolution convolution(g, kernel, space);
    CancellationToken cancel;
    ASSERT_TRUE(convolution.Convolve(nodes.data(), space, cancel));
    for (int x = 0; x < c.width; ++x)
      for (int y = 0; y < c.height; ++y) {
        double expected = 0;
        double magnitude = 0;  // the sum of the terms' magnitudes, which the rounding scales with
        for (int qx = 0; qx < c.width; ++qx)
          for (int qy = 0; qy < c.height; ++qy) {
            const int dx = std::abs(qx - x);
            const int dy = std::abs(qy - y);
            if (dx > c.reach_x || dy > c.reach_y) continue;
            const double term =
                kernel.at(dx, dy) * before[static_cast<std::size_t>(qx) * c.height + qy];
            expected += term;
            magnitude += std::fabs(term);
          }
        ASSERT_NEAR(nodes[static_cast<std::size_t>(x) * c.height + y], expected,
                    1e-5 * (1 + magnitude))
            << c.width << " x " << c.height << " node " << x << ", " << y;
      }
  }
}

}  // namespace
}  // namespace orvex
