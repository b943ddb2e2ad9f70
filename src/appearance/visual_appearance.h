#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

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
// -1..1 for Sign and within about -2..2 for Slope.
// `auto` takes `exact` for small working images and `spectral` from a measured size on
// (engine_choice.h).
enum class AppearanceEngine { Reference, Exact, Spectral, Auto };

std::optional<AppearanceEngine> ParseAppearanceEngine(std::string_view name);
std::string_view AppearanceEngineName(AppearanceEngine engine);

struct PassContext {
  LogSink& log;
  const CancellationToken& cancel;
  int threads = 0;  // 0: every core
  WorkProgress* progress = nullptr;  // the columns done, beside the percentage lines
};

// Reads the first `width` columns and `height` rows of `input`, adds into the same
// region of `output` (which must hold zeros there) and normalises it. `weights` covers
// at least width x height offsets. Returns false when cancelled; `output` then holds
// partial sums.
[[nodiscard]] bool ComputeVisualAppearance(AppearanceEngine engine, const FloatPlaneSet& input,
                                           FloatPlaneSet& output, int width, int height,
                                           Shape shape, float inverse_slope,
                                           const DistanceTable& weights, const PassContext& context);

// The working memory a pass of `engine` (`auto` chosen by size) holds besides its input
// and output planes, in bytes, as each engine states it: the most it allocates at once,
// its worker threads' stacks not included.
std::size_t AppearanceWorkingBytes(AppearanceEngine engine, int width, int height, Shape shape,
                                   float inverse_slope, int threads);

// Clears the first `width` x `height` values of every channel.
void ClearAppearance(FloatPlaneSet& appearance, int width, int height);

}  // namespace orvex
