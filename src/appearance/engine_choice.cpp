/*
 * Turns a requested engine into one that accepts the pass, using the rows of the engine table. The
 * overloads taking Alfa or a weight table only assemble PassFacts and pass them to the first one.
 * EngineSubstitutionNote is meant for the result of that choice and asks the requested row again
 * for its reason.
 */
#include "appearance/engine_choice.h"

#include "appearance/engine_table.h"
#include "appearance/mirrored_weights.h"

namespace orvex {

AppearanceEngine ResolveAppearanceEngine(AppearanceEngine requested, const PassFacts& facts) {
  if (requested == AppearanceEngine::Auto) {
    // Widened before multiplying, so a large picture does not overflow int.
    const long long pixels = static_cast<long long>(facts.width) * static_cast<long long>(facts.height);
    const EngineRow* chosen = nullptr;
    // Rows without a crossover are skipped, and refusal is asked last. At 150 x 150, 22500 pixels
    // reach the grid's 10000 but not the spectral 40000, so the choice is grid, or exact if grid
    // refuses.
    for (const EngineRow& row : EngineRows())
      if (row.auto_from_pixels && pixels >= *row.auto_from_pixels && (!chosen || row.auto_rank < chosen->auto_rank) &&
          row.refusal(facts).empty())
        chosen = &row;
    return chosen ? chosen->engine : AppearanceEngine::Exact;
  }
  AppearanceEngine engine = requested;
  // Each row's substitute refuses less than the row itself; the bound only guards the
  // table against a cycle.
  for (std::size_t step = 0; step <= EngineRows().size(); ++step) {
    const EngineRow& row = RowOf(engine);
    if (row.refusal(facts).empty()) return engine;
    // A refused grid request tries spectral next and then exact, which refuses nothing.
    engine = row.otherwise;
  }
  return AppearanceEngine::Exact;
}

AppearanceEngine ResolveAppearanceEngine(AppearanceEngine requested, int width, int height, float alfa) {
  return ResolveAppearanceEngine(requested, JobPassFacts(width, height, Shape::Sign, 0.0f, alfa));
}

AppearanceEngine ResolveAppearanceEngine(AppearanceEngine requested, int width, int height,
                                         const DistanceTable& weights) {
  // The Alfa of 0 is only a filler: the two facts about the weights are replaced below with values
  // read from the table itself.
  PassFacts facts = JobPassFacts(width, height, Shape::Sign, 0.0f, 0.0f);
  facts.nearest_weight = NearestWeight(weights, width, height);
  facts.usable_weights = ScanWeights(weights, width, height).usable;
  return ResolveAppearanceEngine(requested, facts);
}

std::string EngineSubstitutionNote(AppearanceEngine requested, AppearanceEngine resolved,
                                   const PassFacts& facts) {
  // Returning here for `auto` also keeps it away from RowOf, which throws for it.
  if (requested == AppearanceEngine::Auto || requested == resolved) return {};
  // The reason quoted is the requested engine's own, even when its first substitute refused as
  // well.
  return "The " + std::string(AppearanceEngineName(requested)) + " engine does not take this image (" +
         RowOf(requested).refusal(facts) + "): the " + std::string(AppearanceEngineName(resolved)) +
         " engine computes it";
}

}  // namespace orvex
