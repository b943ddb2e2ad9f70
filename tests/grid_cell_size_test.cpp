#include "appearance/grid_cell_size.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "appearance/distance_table.h"

namespace orvex {
namespace {

// The cell is the largest whose coupling error fits: one pixel more does not.
TEST(GridCellSize, IsTheLargestCellWithinTheTolerance) {
  struct Case {
    int width;
    int height;
    double alfa;
  };
  for (const Case c : {Case{4000, 3000, 0.01}, Case{600, 400, 0.002}, Case{300, 200, 0.03},
                       Case{1152, 864, 0.001}, Case{8000, 6000, 0.05}}) {
    const std::optional<int> cell = GridCellSize(c.width, c.height, c.alfa);
    ASSERT_TRUE(cell.has_value()) << c.width << " x " << c.height << ", Alfa " << c.alfa;
    EXPECT_LE(GridCouplingError(c.width, c.height, c.alfa, *cell), kGridCouplingTolerance);
    EXPECT_GT(GridCouplingError(c.width, c.height, c.alfa, *cell + 1), kGridCouplingTolerance)
        << c.width << " x " << c.height << ", Alfa " << c.alfa << ": cell " << *cell;
  }
}

// Smaller cells as Alfa grows, none from Alfa 0.053 on; larger cells as the picture
// grows, up to what Alfa allows; at Alfa 0, where any grid is exact, the caps.
TEST(GridCellSize, FollowsAlfaAndThePictureSize) {
  int previous = kLargestGridCell;
  for (double alfa : {0.0, 0.0005, 0.001, 0.002, 0.005, 0.01, 0.02, 0.03, 0.05}) {
    const std::optional<int> cell = GridCellSize(4000, 3000, alfa);
    ASSERT_TRUE(cell.has_value()) << alfa;
    EXPECT_LE(*cell, previous) << alfa;
    EXPECT_GE(*cell, 2) << alfa;
    previous = *cell;
  }
  EXPECT_EQ(GridCellSize(4000, 3000, 0.0), kLargestGridCell);
  EXPECT_EQ(GridCellSize(4000, 3000, 0.05), 2);
  for (double alfa : {0.054, 0.1, 1.0})
    EXPECT_FALSE(GridCellSize(4000, 3000, alfa).has_value()) << alfa;

  previous = 0;
  for (int side : {64, 128, 256, 600, 1200, 3000, 6000}) {
    const std::optional<int> cell = GridCellSize(side * 4 / 3, side, 0.002);
    ASSERT_TRUE(cell.has_value()) << side;
    EXPECT_GE(*cell, previous) << side;
    previous = *cell;
  }
  EXPECT_EQ(GridCellSize(100, 40, 0.0), 10);  // a quarter of the shorter side
  EXPECT_FALSE(GridCellSize(7, 500, 0.0).has_value());
}

TEST(GridCellSize, RefusesAlfasThatAreNoNumbers) {
  for (double alfa :
       {-0.01, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()})
    EXPECT_FALSE(GridCellSize(4000, 3000, alfa).has_value()) << alfa;
}

// The engine reads Alfa from its table, the memory estimate from the formula: both see
// the same nearest weight, and it tells Alfa closely enough to choose by.
TEST(GridCellSize, AlfaComesBackFromTheNearestWeight) {
  for (float alfa : {0.0f, 1e-6f, 0.002f, 0.01f, 0.05f, 3.0f})
    EXPECT_NEAR(AlfaOfNearestWeight(DistanceWeight(1, 0, alfa)), alfa, 1e-7 + 1e-6 * alfa) << alfa;
  EXPECT_EQ(AlfaOfNearestWeight(0.0f), std::numeric_limits<double>::infinity());
  EXPECT_EQ(AlfaOfNearestWeight(std::numeric_limits<float>::quiet_NaN()),
            std::numeric_limits<double>::infinity());
}

}  // namespace
}  // namespace orvex
