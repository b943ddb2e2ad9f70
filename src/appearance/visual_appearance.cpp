/*
 * Runs an appearance pass by gathering facts about it, resolving the requested engine from them
 * and calling that engine's row of the engine table. The facts come either from scanning the
 * planes and weights at hand or, with no data read, from a job's parameters alone. The memory
 * estimate resolves its engine in the same way as the pass, from the parameters.
 */
#include "appearance/visual_appearance.h"

#include <cmath>
#include <stdexcept>

#include "appearance/engine_choice.h"
#include "appearance/engine_table.h"
#include "appearance/input_range.h"
#include "appearance/mirrored_weights.h"

namespace orvex {

// Whole levels are taken as given, without reading a pixel; a NaN, infinite or negative alfa marks
// the weights unusable.
PassFacts JobPassFacts(int width, int height, Shape shape, float inverse_slope, float alfa) {
  // w(1, 0) and w(0, 1) are one weight: the distance is 1 either way.
  return {width, height, shape, inverse_slope, DistanceWeight(1, 0, alfa), true, std::isfinite(alfa) && alfa >= 0.0f};
}

PassFacts ScannedPassFacts(const FloatPlaneSet& input, const DistanceTable& weights, int width, int height,
                           Shape shape, float inverse_slope) {
  PassFacts facts{width, height, shape, inverse_slope};
  facts.nearest_weight = NearestWeight(weights, width, height);
  facts.whole_levels = ScanInput(input, width, height).whole_levels;
  facts.usable_weights = ScanWeights(weights, width, height).usable;
  return facts;
}

bool ComputeVisualAppearance(AppearanceEngine engine, const FloatPlaneSet& input, FloatPlaneSet& output,
                             int width, int height, Shape shape, float inverse_slope,
                             const DistanceTable& weights, const PassContext& context) {
  const PassFacts facts = ScannedPassFacts(input, weights, width, height, shape, inverse_slope);
  return RunAppearanceEngine(ResolveAppearanceEngine(engine, facts), input, output, width, height, shape,
                             inverse_slope, weights, context);
}

bool RunAppearanceEngine(AppearanceEngine engine, const FloatPlaneSet& input, FloatPlaneSet& output, int width,
                         int height, Shape shape, float inverse_slope, const DistanceTable& weights,
                         const PassContext& context) {
  // The engine is looked up as given and not resolved again, so the caller must have done that for
  // this very pass.
  return RowOf(engine).run(input, output, width, height, shape, inverse_slope, weights, context);
}

std::size_t AppearanceWorkingBytes(AppearanceEngine engine, int width, int height, Shape shape,
                                   float inverse_slope, float alfa, int threads) {
  const PassFacts facts = JobPassFacts(width, height, shape, inverse_slope, alfa);
  return RowOf(ResolveAppearanceEngine(engine, facts)).working_bytes(facts, threads);
}

// Engines add into their output, so planes used before must be cleared over the pass's region
// first. Values outside that region keep what they held.
void ClearAppearance(FloatPlaneSet& appearance, int width, int height) {
  for (int x = 0; x < width; ++x)
    for (int y = 0; y < height; ++y)
      for (int c = 0; c < FloatPlaneSet::kChannels; ++c) appearance.at(c, x, y) = 0.0f;
}

}  // namespace orvex
