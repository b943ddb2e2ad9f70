#include "appearance/grid_levels.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "support/parallel_tasks.h"

namespace orvex {

PictureLevels ScanLevels(const FloatPlaneSet& input, int width, int height, int threads) {
  constexpr int kColumnsPerTask = 32;
  constexpr int kLevels = LevelSlots::kLevels;
  const int workers = ThreadsFor(threads);
  using Seen = std::array<std::array<bool, kLevels>, FloatPlaneSet::kChannels>;
  std::vector<Seen> seen(static_cast<std::size_t>(workers), Seen{});
  std::atomic<bool> whole{true};
  (void)RunTasks((width + kColumnsPerTask - 1) / kColumnsPerTask, workers,
                 [&](int task, int worker) {
                   Seen& mine = seen[static_cast<std::size_t>(worker)];
                   const int last = std::min(width, (task + 1) * kColumnsPerTask);
                   for (int c = 0; c < FloatPlaneSet::kChannels; ++c)
                     for (int x = task * kColumnsPerTask; x < last; ++x) {
                       const float* column = input.column(c, x);
                       for (int y = 0; y < height; ++y) {
                         const float v = column[y];
                         if (!(v >= 0.0f && v <= 255.0f && v == std::trunc(v))) {
                           whole.store(false, std::memory_order_relaxed);
                           return false;
                         }
                         mine[static_cast<std::size_t>(c)][static_cast<std::size_t>(v)] = true;
                       }
                     }
                   return true;
                 },
                 [](int) {});
  PictureLevels result;
  result.whole_levels = whole.load();
  if (!result.whole_levels) return result;
  for (int c = 0; c < FloatPlaneSet::kChannels; ++c) {
    LevelSlots& slots = result.channels[static_cast<std::size_t>(c)];
    slots.slot_of_level.fill(-1);
    for (int level = 0; level < kLevels; ++level) {
      const bool present = std::any_of(seen.begin(), seen.end(), [&](const Seen& s) {
        return s[static_cast<std::size_t>(c)][static_cast<std::size_t>(level)];
      });
      if (!present) continue;
      slots.slot_of_level[static_cast<std::size_t>(level)] = slots.Count();
      slots.levels.push_back(level);
    }
  }
  return result;
}

}  // namespace orvex
