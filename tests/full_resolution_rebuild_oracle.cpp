/*
 * Computes each full-size pixel from the three blocks nearest to it: every block maps the pixel's
 * original level through a line between two samples of the small grid, and the three mapped levels
 * are blended by inverse distance. On entry the output planes hold the small grid's scaled levels
 * in their first columns and rows, so results collect in a separate set of planes and replace them
 * only at the end. The places where a value is rounded to float, and the order of the sums, are
 * part of the result and must stay.
 */
#include "full_resolution_rebuild_oracle.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace orvex::testing {
namespace {

using Extended = long double;

constexpr float kTopLevel = 255.0f;

struct BlockOffset {
  int column;
  int row;
};

// Own, next row, next column, previous row, previous column.
constexpr std::array<BlockOffset, 5> kNeighbourOffsets{{{0, 0}, {0, 1}, {1, 0}, {0, -1}, {-1, 0}}};

// Indices into kNeighbourOffsets, one row per quadrant of a block: first the pixel's own block,
// then the neighbouring column, then the neighbouring row.
constexpr std::array<std::array<int, 3>, 4> kQuadrantBlocks{{{0, 4, 3}, {0, 4, 1}, {0, 2, 3}, {0, 2, 1}}};

struct Sample {
  float input;
  float output;
};

struct SmallGrid {
  const Plane<float>& block_means;
  const Plane<std::int32_t>& output;
  int width;
  int height;
};

// Takes the nearest sample above the level and the nearest at or below it; on ties the first
// visited stays. With 90 -> 80 and 110 -> 120, level 100 gives slope 2 and 80 + 10 * 2 = 100. The
// block itself may lie outside the grid; if no cell is found, the anchors (0, 0) and (255, 255)
// make the line the identity.
float MappedLevel(const SmallGrid& grid, int bx, int by, float level) {
  Extended upper_bound = kTopLevel;
  Extended lower_bound = -kTopLevel;
  Sample upper{kTopLevel, kTopLevel};
  Sample lower{0.0f, 0.0f};
  for (const BlockOffset& offset : kNeighbourOffsets) {
    const int x = bx + offset.column;
    const int y = by + offset.row;
    if (x < 0 || x >= grid.width || y < 0 || y >= grid.height) continue;
    const float input = grid.block_means.at(x, y);
    const Extended difference = static_cast<Extended>(input) - level;
    if (difference > 0) {
      if (difference < upper_bound) {
        upper_bound = difference;
        upper = {input, static_cast<float>(grid.output.at(x, y))};
      }
    } else if (difference > lower_bound) {
      lower_bound = difference;
      lower = {input, static_cast<float>(grid.output.at(x, y))};
    }
  }
  // Equal inputs, as for level 255 on a cell of 255 below the upper anchor, would divide by zero.
  const float slope =
      upper.input == lower.input
          ? 1.0f
          : static_cast<float>((static_cast<Extended>(upper.output) - lower.output) /
                               (static_cast<Extended>(upper.input) - lower.input));
  return static_cast<float>((static_cast<Extended>(level) - lower.input) * slope + lower.output);
}

// Centres lie at h in the own block, f + h in the next and -h in the previous one; for f = 3 that
// is 1, 4 and -1.
float BlockDistance(int neighbour, std::int64_t ox, std::int64_t oy, std::int64_t f,
                    std::int64_t h) {
  std::int64_t dx = h - ox;
  std::int64_t dy = h - oy;
  switch (neighbour) {
    case 1: dy = f + h - oy; break;
    case 2: dx = f + h - ox; break;
    case 3: dy = h + oy; break;
    case 4: dx = h + ox; break;
    default: break;
  }
  return static_cast<float>(std::hypot(static_cast<double>(dx), static_cast<double>(dy)));
}

float Blend(const std::array<float, 3>& levels, const std::array<float, 3>& distances,
            Extended inverse_distance_sum) {
  // Only a pixel on its own block's centre has distance 0; returning here avoids dividing by it.
  if (distances[0] == 0.0f) return levels[0];
  const float weighted = static_cast<float>(
      (static_cast<Extended>(levels[0]) / distances[0] +
       static_cast<Extended>(levels[1]) / distances[1]) +
      static_cast<Extended>(levels[2]) / distances[2]);
  return static_cast<float>(weighted / inverse_distance_sum);
}

float Clamp(float level) {
  if (level > kTopLevel) return kTopLevel;
  // Written as a negation so that a NaN also becomes 0.
  if (!(level >= 0.0f)) return 0.0f;
  return level;
}

}  // namespace

void FullResolutionRebuildOracle(int factor, const FloatPlaneSet& original,
                          const FloatPlaneSet& block_means, IntPlaneSet& output, int full_width,
                          int full_height) {
  FloatPlaneSet working(full_width, full_height);
  const std::int64_t f = factor;
  const std::int64_t h = f / 2;
  const int small_width = full_width / factor;
  const int small_height = full_height / factor;

  for (int x = 0; x < full_width; ++x) {
    const int bx = static_cast<int>(x / f);
    const std::int64_t ox = x - bx * f;
    for (int y = 0; y < full_height; ++y) {
      const int by = static_cast<int>(y / f);
      const std::int64_t oy = y - by * f;
      // An offset equal to h still looks back: with factor 4, offsets 0 to 2 take the previous
      // block and 3 the next.
      const auto& blocks = kQuadrantBlocks[2 * (ox > h) + (oy > h)];

      std::array<float, 3> distances;
      for (int k = 0; k < 3; ++k) distances[k] = BlockDistance(blocks[k], ox, oy, f, h);
      const Extended inverse_distance_sum =
          distances[0] == 0.0f ? 0.0L
                               : (1.0L / distances[0] + 1.0L / distances[1]) + 1.0L / distances[2];

      for (int c = 0; c < FloatPlaneSet::kChannels; ++c) {
        const SmallGrid grid{block_means.channel(c), output.channel(c), small_width, small_height};
        const float level = original.at(c, x, y);
        std::array<float, 3> mapped;
        for (int k = 0; k < 3; ++k) {
          const BlockOffset& shift = kNeighbourOffsets[blocks[k]];
          mapped[k] = MappedLevel(grid, bx + shift.column, by + shift.row, level);
        }
        working.at(c, x, y) = Clamp(Blend(mapped, distances, inverse_distance_sum));
      }
    }
  }

  for (int c = 0; c < FloatPlaneSet::kChannels; ++c)
    for (int x = 0; x < full_width; ++x) {
      const float* rebuilt = working.column(c, x);
      std::int32_t* out = output.column(c, x);
      // The cast drops the fraction, so 64.9 becomes 64.
      for (int y = 0; y < full_height; ++y) out[y] = static_cast<std::int32_t>(rebuilt[y]);
    }
}

}  // namespace orvex::testing
