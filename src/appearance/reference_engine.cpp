/*
 * Compares each unordered pair of pixels, adding a weighted response to one and subtracting it
 * from the other. Responses are tabulated by offset and level first, then looked up in the pair
 * loop; a last sweep divides each total by its pixel's weight sum.
 */
#include "appearance/reference_engine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "appearance/input_range.h"
#include "appearance/progress_lines.h"

namespace orvex {

std::size_t ReferenceWorkingBytes(int width, int height, Shape shape, float inverse_slope) {
  const std::int64_t levels = std::min<std::int64_t>(LevelCount(shape, inverse_slope), 255);
  const std::size_t pixels = static_cast<std::size_t>(std::max(width, 0)) * static_cast<std::size_t>(std::max(height, 0));
  // The two extra planes are the saturated table and the weight sums: 10 levels take 12 planes.
  return static_cast<std::size_t>(levels + 2) * pixels * sizeof(float);
}

// Adds onto what output already holds, so it must arrive zeroed; cancelling leaves undivided
// partial sums in it.
bool ComputeVisualAppearanceReference(const FloatPlaneSet& input, FloatPlaneSet& output,
                                      int width, int height, Shape shape, float inverse_slope,
                                      const DistanceTable& weights, const PassContext& context) {
  const std::int64_t level_count = LevelCount(shape, inverse_slope);
  ProgressLines progress(width, context.log, context.progress);
  progress.Start();

  // The pair loop checks magnitudes against level_count, not this possibly smaller bound, so
  // largest_difference must cover every truncated difference.
  const std::int64_t stored_levels =
      std::min(level_count, std::max<std::int64_t>(1, ScanInput(input, width, height).largest_difference));
  Plane<float> weight_sums(width, height);
  std::vector<Plane<float>> level_tables;
  level_tables.reserve(static_cast<std::size_t>(stored_levels) + 1);
  for (std::int64_t k = 0; k <= stored_levels; ++k) level_tables.emplace_back(width, height);

  for (int dx = 0; dx < width; ++dx) {
    for (int dy = 0; dy < height; ++dy) {
      const float w = weights.at(dx, dy);
      // A difference of 0 needs no response, so slot 0 holds the saturated one, which also serves
      // as the pair's weight.
      level_tables[0].at(dx, dy) = SaturatedResponse(w);
      for (std::int64_t k = 1; k <= stored_levels; ++k)
        level_tables[static_cast<std::size_t>(k)].at(dx, dy) = LevelResponse(shape, k, w, inverse_slope);
    }
  }

  for (int x1 = 0; x1 < width; ++x1) {
    progress.ColumnStarting(x1);
    for (int y1 = 0; y1 < height; ++y1) {
      for (int x2 = x1; x2 < width; ++x2) {
        if (context.cancel.IsCancelled()) return false;
        const int dx = x2 - x1;
        // Starting below y1 in the same column skips self pairs and repeats.
        for (int y2 = (x2 == x1 ? y1 + 1 : 0); y2 < height; ++y2) {
          const int dy = std::abs(y2 - y1);
          const float w0 = level_tables[0].at(dx, dy);
          weight_sums.at(x1, y1) += w0;
          weight_sums.at(x2, y2) += w0;
          for (int c = 0; c < FloatPlaneSet::kChannels; ++c) {
            const TruncatedDifference t = TruncateDifference(input.at(c, x1, y1), input.at(c, x2, y2));
            // Equal values add no response, but the pair's weight has already counted.
            if (t.sign == 0) continue;
            const float v = t.magnitude <= level_count
                                ? level_tables[static_cast<std::size_t>(t.magnitude)].at(dx, dy)
                                : w0;
            if (t.sign > 0) {
              output.at(c, x1, y1) += v;
              output.at(c, x2, y2) -= v;
            } else {
              output.at(c, x1, y1) -= v;
              output.at(c, x2, y2) += v;
            }
          }
        }
      }
    }
  }

  for (int x = 0; x < width; ++x) {
    for (int y = 0; y < height; ++y) {
      const float sum = weight_sums.at(x, y);
      for (int c = 0; c < FloatPlaneSet::kChannels; ++c) {
        float& a = output.at(c, x, y);
        // A pixel without weight, as in a 1 x 1 image, gets 0.
        a = sum != 0.0f ? a / sum : 0.0f;
      }
    }
  }
  progress.Finish();
  return true;
}

}  // namespace orvex
