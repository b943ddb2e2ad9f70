/*
 * Rebuilds pixels one at a time by blending a level mapped through three blocks' curves.
 * RebuildColumnScalar walks the block rows and calls RebuildPixel, which reads the job's prepared
 * curves for exact levels and otherwise falls back to ExtendedOutputLevel, which works from the
 * grid.
 */
#include "subsample/column_rebuild.h"

#include "subsample/block_neighbours.h"

namespace orvex {
namespace {

// The definition pixel by pixel, for samples or pixel levels that are not exact levels.
std::int32_t ExtendedOutputLevel(const ColumnRebuildJob& job, std::int64_t by, std::int64_t oy,
                                 float level) {
  const auto blocks = QuadrantBlocks(job.ox, oy, job.half);
  std::array<float, 3> mapped{};
  for (int k = 0; k < 3; ++k) {
    const BlockOffset shift = OffsetOf(blocks[k]);
    mapped[k] = ExtendedMappedLevel(*job.grid, static_cast<int>(job.bx + shift.column),
                                    static_cast<int>(by + shift.row), level);
  }
  return OutputLevel(ExtendedBlend(mapped, job.blends[oy]));
}

}  // namespace

std::int32_t RebuildPixel(const ColumnRebuildJob& job, std::int64_t by, std::int64_t oy) {
  const float level = job.levels[by * job.factor + oy];
  const OffsetBlend& blend = job.blends[oy];
  if (!job.grid->exact_levels() || !IsExactLevel(level)) [[unlikely]]
    return ExtendedOutputLevel(job, by, oy, level);
  const std::int64_t at = by + 1;
  std::array<float, 3> mapped{MapThroughCurve(job.own[at], level), 0.0f, 0.0f};
  if (!blend.centre) {
    mapped[1] = MapThroughCurve(job.beside[at], level);
    // The same side as QuadrantBlocks picks: with half 4, offset 4 takes the block above and 5 the
    // one below.
    mapped[2] = MapThroughCurve(job.own[oy > job.half ? at + 1 : at - 1], level);
  }
  return BlendedOutputLevel(mapped, blend);
}

void RebuildColumnScalar(const ColumnRebuildJob& job) {
  for (std::int64_t by = 0; by < job.block_rows; ++by) {
    const std::int64_t top = by * job.factor;
    // The picture's edge can cut the last block: height 10 and factor 4 leave block row 2 only 2
    // rows.
    const std::int64_t rows = std::min(job.factor, job.height - top);
    for (std::int64_t oy = 0; oy < rows; ++oy) job.out[top + oy] = RebuildPixel(job, by, oy);
  }
}

}  // namespace orvex
