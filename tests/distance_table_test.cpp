#include "appearance/distance_table.h"

#include <gtest/gtest.h>

namespace orvex {
namespace {

DistanceTable Filled(int width, int height, float alfa) {
  DistanceTable table(width, height);
  FillDistanceTable(kDistanceSurroundSilentSurround, alfa, table);
  return table;
}

TEST(DistanceTable, WeightsForAlfaOneHundredthToTheDigitsGiven) {
  const DistanceTable table = Filled(301, 401, 0.01f);
  struct Entry { int dx, dy; double weight, tolerance; };
  const Entry entries[] = {
      {0, 0, 0.0, 0.0},
      {1, 0, 0.99004984, 5e-9},   {0, 1, 0.99004984, 5e-9},
      {1, 1, 0.98307806, 5e-9},   {3, 4, 0.86501509, 5e-9},
      {10, 0, 0.63635844, 5e-9},  {100, 0, 0.18393973, 5e-9},
      {0, 100, 0.18393973, 5e-9}, {300, 400, 0.0033689740, 5e-11},
  };
  for (const Entry& e : entries)
    EXPECT_NEAR(table.at(e.dx, e.dy), e.weight, e.tolerance) << "(" << e.dx << ", " << e.dy << ")";
}

TEST(DistanceTable, IsSymmetricInItsOffsets) {
  const DistanceTable table = Filled(40, 40, 0.07f);
  for (int dx = 0; dx < 40; ++dx)
    for (int dy = 0; dy < 40; ++dy) ASSERT_EQ(table.at(dx, dy), table.at(dy, dx));
}

TEST(DistanceTable, AlfaZeroGivesOneEverywhereButTheOrigin) {
  const DistanceTable table = Filled(7, 5, 0.0f);
  for (int dx = 0; dx < 7; ++dx)
    for (int dy = 0; dy < 5; ++dy) EXPECT_EQ(table.at(dx, dy), dx == 0 && dy == 0 ? 0.0f : 1.0f);
}

TEST(DistanceTable, DegenerateSizes) {
  EXPECT_EQ(Filled(1, 1, 0.01f).at(0, 0), 0.0f);
  // Nothing to write, not even the origin: must not touch memory it does not have.
  EXPECT_TRUE(Filled(0, 5, 0.01f).values().empty());
  EXPECT_TRUE(Filled(5, 0, 0.01f).values().empty());
  // A huge Alfa underflows every weight to 0 instead of failing.
  EXPECT_EQ(Filled(3, 3, 1e30f).at(2, 2), 0.0f);
}

}  // namespace
}  // namespace orvex
