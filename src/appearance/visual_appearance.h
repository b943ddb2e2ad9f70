#pragma once

#include <cstddef>

#include "appearance/distance_table.h"
#include "appearance/level_tables.h"
#include "planes/plane_set.h"
#include "support/cancellation.h"
#include "support/log_sink.h"
#include "support/work_progress.h"

namespace orvex {

// Every engine computes the same pass: for each pixel p and channel c, the sum over all
// other pixels q of the response to trunc(I(p) - I(q)) weighted by w(|dx|, |dy|),
// divided by 255 times the sum of p's weights (0 where that sum is 0). Values lie in
// -1..1 for Sign and within about -2..2 for Slope. The engines are rows of one table
// (engine_table.h); `auto` is the fastest whose contract holds for the pass
// (engine_choice.h).
enum class AppearanceEngine { Reference, Exact, Spectral, Grid, Auto };

struct PassContext {
  LogSink& log;
  const CancellationToken& cancel;
  int threads = 0;  // 0: every core
  WorkProgress* progress = nullptr;  // the columns done, beside the percentage lines
};

// What tells which engines can compute a pass, known before it runs.
struct PassFacts {
  int width = 0;
  int height = 0;
  Shape shape = Shape::Slope;
  float inverse_slope = 0.0f;
  float nearest_weight = 0.0f;  // w(1, 0), which tells the Alfa the table was made with
  bool whole_levels = true;     // every input value a whole level 0..255
  bool usable_weights = true;   // every weight non-negative with a finite saturated response
};

// A job's pass: planes loaded from a picture (or block-averaged) hold whole levels, and
// FillDistanceTable's weights for a finite, non-negative Alfa are usable.
PassFacts JobPassFacts(int width, int height, Shape shape, float inverse_slope, float alfa);

// Any pass, its input and weights read.
PassFacts ScannedPassFacts(const FloatPlaneSet& input, const DistanceTable& weights, int width, int height,
                           Shape shape, float inverse_slope);

// Reads the first `width` columns and `height` rows of `input`, adds into the same
// region of `output` (which must hold zeros there) and normalises it. `weights` covers
// at least width x height offsets. Returns false when cancelled; `output` then holds
// partial sums. `engine` is resolved for the pass from its input and weights
// (ResolveAppearanceEngine) and the engine it resolves to runs.
[[nodiscard]] bool ComputeVisualAppearance(AppearanceEngine engine, const FloatPlaneSet& input,
                                           FloatPlaneSet& output, int width, int height,
                                           Shape shape, float inverse_slope,
                                           const DistanceTable& weights, const PassContext& context);

// The same with `engine` already resolved for the pass, as a job resolves it before it
// says which engine computes it. Throws std::invalid_argument for `auto`, and an engine
// given a pass it does not take throws std::logic_error.
[[nodiscard]] bool RunAppearanceEngine(AppearanceEngine engine, const FloatPlaneSet& input,
                                       FloatPlaneSet& output, int width, int height, Shape shape,
                                       float inverse_slope, const DistanceTable& weights,
                                       const PassContext& context);

// The working memory a job's pass of `engine` (resolved for the pass) holds besides its
// input and output planes, in bytes, as each engine states it: the most it allocates at
// once, its worker threads' stacks not included.
std::size_t AppearanceWorkingBytes(AppearanceEngine engine, int width, int height, Shape shape,
                                   float inverse_slope, float alfa, int threads);

// Clears the first `width` x `height` values of every channel.
void ClearAppearance(FloatPlaneSet& appearance, int width, int height);

}  // namespace orvex
