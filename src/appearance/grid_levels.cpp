/*
 * Finds which of the 256 levels occur in each channel, and turns float planes into planes of byte
 * levels. Both functions split the picture into bands of pixel columns run as tasks, so no two
 * tasks write the same column. ScanLevels has each worker mark a table of its own and merges the
 * tables afterwards; WholeLevels writes straight into its result and drops it when a value is no
 * whole level.
 */
#include "appearance/grid_levels.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "support/parallel_tasks.h"

namespace orvex {
namespace {

constexpr int kColumnsPerTask = 32;

// Rounds up: a width of 70 makes 3 tasks, the last holding columns 64 to 69.
int Tasks(int width) { return (width + kColumnsPerTask - 1) / kColumnsPerTask; }

}  // namespace

ChannelLevels ScanLevels(const LevelPlaneSet& levels, int width, int height, int threads) {
  constexpr int kLevels = LevelSlots::kLevels;
  const int workers = ThreadsFor(threads);
  using Seen = std::array<std::array<bool, kLevels>, LevelPlaneSet::kChannels>;
  // One table per worker, so marking needs no lock; they are read together only after the tasks
  // are done.
  std::vector<Seen> seen(static_cast<std::size_t>(workers), Seen{});
  (void)RunTasks(Tasks(width), workers,
                 [&](int task, int worker) {
                   Seen& mine = seen[static_cast<std::size_t>(worker)];
                   const int last = std::min(width, (task + 1) * kColumnsPerTask);
                   for (int c = 0; c < LevelPlaneSet::kChannels; ++c)
                     for (int x = task * kColumnsPerTask; x < last; ++x) {
                       const std::uint8_t* column = levels.column(c, x);
                       for (int y = 0; y < height; ++y) mine[static_cast<std::size_t>(c)][column[y]] = true;
                     }
                   return true;
                 },
                 [](int) {});
  ChannelLevels result;
  for (int c = 0; c < LevelPlaneSet::kChannels; ++c) {
    LevelSlots& slots = result[static_cast<std::size_t>(c)];
    slots.slot_of_level.fill(-1);
    for (int level = 0; level < kLevels; ++level) {
      const bool present = std::any_of(seen.begin(), seen.end(), [&](const Seen& s) {
        return s[static_cast<std::size_t>(c)][static_cast<std::size_t>(level)];
      });
      if (!present) continue;
      // Count() is taken before the push, so it is the index this level is about to get: levels 3,
      // 7 and 200 take slots 0, 1 and 2.
      slots.slot_of_level[static_cast<std::size_t>(level)] = slots.Count();
      slots.levels.push_back(level);
    }
  }
  return result;
}

std::optional<LevelPlaneSet> WholeLevels(const FloatPlaneSet& input, int width, int height, int threads) {
  LevelPlaneSet levels(width, height);
  std::atomic<bool> whole{true};
  (void)RunTasks(Tasks(width), ThreadsFor(threads),
                 [&](int task, int) {
                   const int last = std::min(width, (task + 1) * kColumnsPerTask);
                   for (int c = 0; c < LevelPlaneSet::kChannels; ++c)
                     for (int x = task * kColumnsPerTask; x < last; ++x) {
                       const float* from = input.column(c, x);
                       std::uint8_t* to = levels.column(c, x);
                       for (int y = 0; y < height; ++y) {
                         const float v = from[y];
                         // The negated form also refuses NaN, which fails every comparison. The
                         // range is tested first because converting a float outside int's range is
                         // undefined. 254.5 truncates to 254 and is refused.
                         if (!(v >= 0.0f && v <= 255.0f && v == static_cast<float>(static_cast<int>(v)))) {
                           whole.store(false, std::memory_order_relaxed);
                           return false;
                         }
                         to[y] = static_cast<std::uint8_t>(v);
                       }
                     }
                   return true;
                 },
                 [](int) {});
  if (!whole.load()) return std::nullopt;
  return levels;
}

}  // namespace orvex
