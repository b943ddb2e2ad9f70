/*
 * Holds the fast weight sums, the kernel reach and the transform sizes against slow or
 * hand-checked answers. The first two tests build prefix sums from a distance table and query
 * them; the last checks FFT lengths by trial division and one padded geometry by its numbers.
 */
#include "appearance/weight_sums.h"

#include <cmath>
#include <cstdlib>
#include <random>

#include <gtest/gtest.h>

#include "appearance/spectral_geometry.h"
#include "test_images.h"

namespace orvex {
namespace {

// Against the sum over every partner, in double; the origin entry is not zero in these
// tables and must still count as nothing.
TEST(WeightSums, EveryPixelsSumIsTheSumOverItsPartners) {
  struct Size {
    int width;
    int height;
  };
  for (const Size s : {Size{1, 1}, Size{1, 6}, Size{6, 1}, Size{7, 3}, Size{13, 11}}) {
    const DistanceTable table = testing::RandomWeights(s.width, s.height, 9);
    const std::vector<double> sums = PixelWeightSums(WeightPrefixSums(table, s.width, s.height), s.width, s.height);
    for (int x = 0; x < s.width; ++x)
      for (int y = 0; y < s.height; ++y) {
        double expected = 0;
        for (int qx = 0; qx < s.width; ++qx)
          for (int qy = 0; qy < s.height; ++qy)
            if (qx != x || qy != y) expected += table.at(std::abs(qx - x), std::abs(qy - y));
        // Sums are stored column by column, so x is multiplied by the height. The tolerance is
        // relative for large sums and stays at least 1e-12 for the 1 x 1 picture, whose sum is 0.
        ASSERT_NEAR(sums[static_cast<std::size_t>(x) * s.height + y], expected, 1e-12 * (1 + expected))
            << s.width << " x " << s.height << " pixel " << x << ", " << y;
      }
  }
}

// The chosen reach leaves out no more than allowed, and one less would leave out more.
TEST(WeightSums, KernelReachIsTheSmallestThatLeavesOutLittleEnough) {
  struct Case {
    int width;
    int height;
    float alfa;
  };
  for (const Case c : {Case{200, 150, 0.3f}, Case{600, 40, 0.05f}, Case{90, 90, 1.0f}}) {
    DistanceTable table(c.width, c.height);
    FillDistanceTable(kDistanceSurroundSilentSurround, c.alfa, table);
    const WeightPrefixSums prefix(table, c.width, c.height);
    const double smallest = 10.0;
    const double tolerance = 1e-8;
    const KernelReach reach = ChooseKernelReach(prefix, c.width, c.height, smallest, 1.0, tolerance);
    const double total = prefix.MirroredBoxSum(c.width - 1, c.width - 1, c.height - 1, c.height - 1);
    // The weight outside a box of this reach, with the same reach on both sides of the pixel; at
    // most 1e-8 * 10 = 1e-7 may be lost.
    const auto left_out = [&](int rx, int ry) { return total - prefix.MirroredBoxSum(rx, rx, ry, ry); };
    EXPECT_LE(left_out(reach.x, reach.y), tolerance * smallest) << c.alfa;
    EXPECT_LT(reach.x, c.width - 1) << c.alfa;
    // One step less along the longer reach, cut to the picture: in the 600 x 40 case the vertical
    // reach cannot pass 39.
    const int r = std::max(reach.x, reach.y) - 1;
    EXPECT_GT(left_out(std::min(r, c.width - 1), std::min(r, c.height - 1)), tolerance * smallest) << c.alfa;
  }
  // Alfa 0: every weight is 1 and nothing may be left out.
  DistanceTable ones(50, 30);
  FillDistanceTable(kDistanceSurroundSilentSurround, 0.0f, ones);
  const KernelReach full = ChooseKernelReach(WeightPrefixSums(ones, 50, 30), 50, 30, 1.0, 1.0, 1e-3);
  EXPECT_EQ(full.x, 49);
  EXPECT_EQ(full.y, 29);
}

TEST(SpectralGeometry, FastLengthsAreTheSmallestWithFactorsTwoToSeven) {
  const auto smooth = [](int n) {
    for (int p : {2, 3, 5, 7})
      while (n % p == 0) n /= p;
    return n == 1;
  };
  // Carried from one n to the next, since the answer never falls: 11 gives 12, and 12 gives 12
  // again.
  int expected = 1;
  for (int n = 1; n <= 5000; ++n) {
    while (!smooth(expected) || expected < n) ++expected;
    ASSERT_EQ(FastFftLength(n), expected) << n;
  }
  // Size plus reach, raised to a fast length: 1000 + 999 = 1999 gives 2000, and 777 + 300 = 1077
  // gives 1080. The rows are 1080 / 2 + 1 = 541, the half spectrum of real input.
  const SpectralGeometry g = MakeSpectralGeometry(1000, 777, 999, 300);
  EXPECT_EQ(g.padded_x, 2000);
  EXPECT_EQ(g.padded_y, 1080);
  EXPECT_EQ(g.rows, 541);
  EXPECT_EQ(g.column_stride % 8, 0);
  EXPECT_GE(g.column_stride, g.rows);
}

}  // namespace
}  // namespace orvex
