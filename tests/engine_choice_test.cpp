#include "appearance/engine_choice.h"

#include <cmath>

#include <gtest/gtest.h>

#include "appearance/engine_table.h"
#include "engine_pass.h"

namespace orvex {
namespace {

int SideOf(long long pixels) {
  const int side = static_cast<int>(std::sqrt(static_cast<double>(pixels)));
  EXPECT_EQ(static_cast<long long>(side) * side, pixels) << "a crossover that is no square";
  return side;
}

// `auto` takes the exact engine below the crossovers, the grid from its crossover
// wherever it applies (Alfa up to about 0.05), the spectral engine from its own where
// the grid does not; a named engine stays itself where it takes the pass, and otherwise
// is resolved to the engine that computes it, which is the engine a job reports. A job's
// memory estimate decides from Alfa and the pass from the table: both decide alike.
TEST(EngineChoice, AutoTakesTheFastestEngineWhoseContractHolds) {
  const int grid_side = SideOf(kGridCrossoverPixels);
  const int spectral_side = SideOf(kSpectralCrossoverPixels);
  struct Case {
    AppearanceEngine requested;
    int width;
    int height;
    float alfa;
    AppearanceEngine expected;
  };
  using enum AppearanceEngine;
  const Case cases[] = {
      {Auto, grid_side, grid_side - 1, 0.01f, Exact},
      {Auto, grid_side, grid_side, 0.01f, Grid},
      {Auto, 4000, 3000, 0.0f, Grid},
      {Auto, 4000, 3000, 0.01f, Grid},
      {Auto, 4000, 3000, 0.05f, Grid},
      {Auto, 4000, 3000, 0.06f, Spectral},
      {Auto, 150, 150, 0.1f, Exact},
      {Auto, 2, 20000, 0.01f, Spectral},
      // Alfa 0.1: weights too short-ranged for the grid.
      {Auto, spectral_side, spectral_side - 1, 0.1f, Exact},
      {Auto, spectral_side, spectral_side, 0.1f, Spectral},
      {Auto, 1, 0, 0.1f, Exact},
      {Reference, 4000, 3000, 0.1f, Reference},
      {Exact, 4000, 3000, 0.1f, Exact},
      {Spectral, 4000, 3000, 0.1f, Spectral},
      {Grid, 4000, 3000, 0.2f, Spectral},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(AppearanceEngineName(c.requested)) + " at " + std::to_string(c.width) + " x " +
                 std::to_string(c.height) + ", Alfa " + std::to_string(c.alfa));
    EXPECT_EQ(ResolveAppearanceEngine(c.requested, c.width, c.height, c.alfa), c.expected);
    const long long pixels = static_cast<long long>(c.width) * c.height;
    if (pixels > 0 && pixels <= 1'000'000) {
      EXPECT_EQ(ResolveAppearanceEngine(c.requested, c.width, c.height, testing::Weights(c.width, c.height, c.alfa)),
                c.expected)
          << "from the table";
    }
  }
}

}  // namespace
}  // namespace orvex
