#include "appearance/distance_table.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include "appearance/weight_source.h"
#include "forced_simd_target.h"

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

// The grid reads its weights from their formula line by line, on the best SIMD target,
// rather than from a table: every weight within a unit in the last place of the table's,
// on every target, near and far (where one of the formula's two terms no longer counts),
// for an Alfa from the smallest a photo gets to one no grid takes.
TEST(FormulaWeights, AreTheTablesToAUnitInTheLastPlaceOnEveryTarget) {
  constexpr int kCount = 4100;
  std::vector<float> line(kCount);
  for (const std::int64_t target : hwy::SupportedAndGeneratedTargets()) {
    const testing::ForcedSimdTarget forced(target);
    for (const float alfa : {0.0f, 0.0001f, 0.001f, 0.01f, 0.05f, 0.3f}) {
      for (const int fixed : {0, 1, 7, 100, 2999}) {
        SCOPED_TRACE(std::string(hwy::TargetName(target)) + ", Alfa " + std::to_string(alfa) + ", line " +
                     std::to_string(fixed));
        FormulaWeightLine(alfa, fixed, 0, kCount, line.data());
        for (int i = 0; i < kCount; ++i) {
          const float table = i == 0 && fixed == 0 ? 0.0f : DistanceWeight(i, fixed, alfa);
          const float formula = line[static_cast<std::size_t>(i)];
          ASSERT_TRUE(formula == table || formula == std::nextafter(table, 0.0f) ||
                      formula == std::nextafter(table, 1.0f))
              << "offset " << i << ": " << formula << " against the table's " << table;
        }
      }
    }
  }
}

}  // namespace
}  // namespace orvex
