/*
 * Rebuilds a full-size picture by sending each pixel's level through the tone curves of its own
 * block and of two neighbours, then blending the three results by distance. LocalLinearLUT builds
 * the sample grids, cuts the columns into tasks that each stay within one block column, and runs
 * them on worker threads. A task borrows a ColumnRebuild from the ScratchPool, which prepares the
 * block curves, then the blends of each column, then writes its pixels. Tasks only read the
 * layout, grids and input and write disjoint columns, so the pool alone needs a lock.
 */
#include "subsample/local_linear_lut.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "subsample/offset_blend.h"
#include "subsample/sample_grid.h"
#include "subsample/tone_curve.h"
#include "support/parallel_tasks.h"

namespace orvex {
namespace {

// A task rebuilds up to this many neighbouring columns of one block column: long enough
// to share the block curves it prepares, short enough to look at the cancellation token
// every millisecond or so.
constexpr std::int64_t kColumnsPerTask = 8;

struct Layout {
  std::int64_t factor;
  std::int64_t half;  // offset of a block's centre
  int width;
  int height;
  std::int64_t block_columns;  // of the full image, partial ones included
  std::int64_t block_rows;
  std::int64_t tasks_per_block_column;
};

Layout LayoutFor(int factor, int width, int height) {
  Layout layout{};
  layout.factor = factor;
  layout.half = layout.factor / 2;
  layout.width = width;
  layout.height = height;
  // Rounds up so that a partial last block counts: width 10 with factor 4 gives 3 block columns,
  // the last 2 pixels wide.
  layout.block_columns = (width + layout.factor - 1) / layout.factor;
  layout.block_rows = (height + layout.factor - 1) / layout.factor;
  const std::int64_t columns_per_block = std::min<std::int64_t>(layout.factor, width);
  // Factor 20 gives 3 tasks per block column, of 8, 8 and 4 columns. A picture narrower than one
  // block needs tasks for its own width only.
  layout.tasks_per_block_column = (columns_per_block + kColumnsPerTask - 1) / kColumnsPerTask;
  return layout;
}

// The curves of one block column bx of a channel for block rows -1 .. block_rows, so that
// row by is at index by + 1.
void PrepareCurveColumn(const SampleGrid& grid, std::int64_t bx, std::int64_t block_rows,
                        std::vector<ToneCurve>& curves) {
  curves.clear();
  for (std::int64_t by = -1; by <= block_rows; ++by)
    curves.push_back(PrepareToneCurve(grid, static_cast<int>(bx), static_cast<int>(by)));
}

// The definition pixel by pixel, for a channel whose samples or a pixel whose level is
// not an exact level.
std::int32_t ExtendedOutputLevel(const SampleGrid& grid, const std::array<int, 3>& blocks,
                                 std::int64_t bx, std::int64_t by, float level,
                                 const OffsetBlend& blend) {
  std::array<float, 3> mapped{};
  for (int k = 0; k < 3; ++k) {
    // At a block's centre all three blocks are still mapped, but ExtendedBlend then uses the first
    // alone.
    const BlockOffset& shift = NeighbourOffsets[blocks[k]];
    mapped[k] = ExtendedMappedLevel(grid, static_cast<int>(bx + shift.column),
                                    static_cast<int>(by + shift.row), level);
  }
  return OutputLevel(ExtendedBlend(mapped, blend));
}

// Rebuilds the columns of one task at a time. Run refills the curves and blends it reads, so
// nothing carries over from an earlier task. The layout, grids and planes are held by reference
// and must outlive the object.
class ColumnRebuild {
 public:
  // Reserves all it needs, so that rebuilding columns allocates nothing.
  ColumnRebuild(const Layout& layout, const std::vector<SampleGrid>& grids,
                const FloatPlaneSet& original, IntPlaneSet& output)
      : layout_(layout), grids_(grids), original_(original), output_(output) {
    const auto curves = static_cast<std::size_t>(layout.block_rows + 2);
    for (ChannelCurves& channel : curves_) {
      channel.own.reserve(curves);
      channel.previous.reserve(curves);
      channel.next.reserve(curves);
    }
    blends_.reserve(static_cast<std::size_t>(std::min<std::int64_t>(layout.factor, layout.height)));
  }

  // Columns [first, last) of block column bx.
  void Run(std::int64_t bx, int first, int last) {
    const std::int64_t first_offset = first - bx * layout_.factor;
    const std::int64_t last_offset = last - 1 - bx * layout_.factor;
    // With factor 1 every pixel is its block's centre and needs no neighbour.
    const bool blends = layout_.factor > 1;
    for (int c = 0; c < FloatPlaneSet::kChannels; ++c) {
      const SampleGrid& grid = grids_[static_cast<std::size_t>(c)];
      PrepareCurveColumn(grid, bx, layout_.block_rows, curves_[c].own);
      // A task that straddles the centre needs both sides: with factor 20, offsets 8 to 15 around
      // centre 10 use the previous and the next block column. These tests must agree with the
      // choice of side in RebuildColumn, or it would read stale or empty curves.
      if (blends && first_offset <= layout_.half)
        PrepareCurveColumn(grid, bx - 1, layout_.block_rows, curves_[c].previous);
      if (blends && last_offset > layout_.half)
        PrepareCurveColumn(grid, bx + 1, layout_.block_rows, curves_[c].next);
    }
    for (int x = first; x < last; ++x) {
      const std::int64_t ox = x - bx * layout_.factor;
      PrepareBlends(ox);
      for (int c = 0; c < FloatPlaneSet::kChannels; ++c) RebuildColumn(c, bx, x, ox);
    }
  }

 private:
  struct ChannelCurves {
    std::vector<ToneCurve> own;
    std::vector<ToneCurve> previous;
    std::vector<ToneCurve> next;
  };

  // The blends of every row offset of a column at offset ox, shared by the channels.
  void PrepareBlends(std::int64_t ox) {
    blends_.clear();
    // A picture lower than one block has fewer row offsets than the factor. Later blocks are never
    // taller than the first, so these entries serve every block row.
    const std::int64_t rows = std::min<std::int64_t>(layout_.factor, layout_.height);
    for (std::int64_t oy = 0; oy < rows; ++oy)
      blends_.push_back(PrepareOffsetBlend(Quadrant(ox, oy), ox, oy, layout_.factor));
  }

  const std::array<int, 3>& Quadrant(std::int64_t ox, std::int64_t oy) const {
    // The column side counts 2 and the row side 1, so an offset right of the centre and above it
    // picks entry 2. An offset equal to the centre goes with the previous side.
    return QuadrantBlocks[2 * (ox > layout_.half) + (oy > layout_.half)];
  }

  void RebuildColumn(int c, std::int64_t bx, int x, std::int64_t ox) {
    const SampleGrid& grid = grids_[static_cast<std::size_t>(c)];
    const std::vector<ToneCurve>& own = curves_[c].own;
    // With factor 1 this may be an empty vector, which is harmless because every pixel is then a
    // centre and it is never indexed.
    const std::vector<ToneCurve>& beside = ox > layout_.half ? curves_[c].next : curves_[c].previous;
    const float* levels = original_.column(c, x);
    std::int32_t* out = output_.column(c, x);
    for (std::int64_t by = 0; by < layout_.block_rows; ++by) {
      const std::int64_t top = by * layout_.factor;
      // The last block may be cut short: height 10 with factor 4 leaves 2 rows for the block
      // starting at row 8.
      const std::int64_t rows = std::min<std::int64_t>(layout_.factor, layout_.height - top);
      // Curves start at block row -1, so at - 1 and at + 1 stay in range even for the first and
      // last block rows.
      const std::size_t at = static_cast<std::size_t>(by) + 1;
      for (std::int64_t oy = 0; oy < rows; ++oy) {
        const std::size_t y = static_cast<std::size_t>(top + oy);
        const float level = levels[y];
        const OffsetBlend& blend = blends_[static_cast<std::size_t>(oy)];
        // The prepared curves serve exact levels only; anything else is mapped afresh from the
        // grid, which is slower.
        if (!grid.exact_levels() || !IsExactLevel(level)) [[unlikely]] {
          out[y] = ExtendedOutputLevel(grid, Quadrant(ox, oy), bx, by, level, blend);
          continue;
        }
        std::array<float, 3> mapped{MapThroughCurve(own[at], level), 0.0f, 0.0f};
        if (!blend.centre) {
          mapped[1] = MapThroughCurve(beside[at], level);
          // The order own, column neighbour, row neighbour must match that of the distances in the
          // blend.
          mapped[2] = MapThroughCurve(oy > layout_.half ? own[at + 1] : own[at - 1], level);
        }
        out[y] = BlendedOutputLevel(mapped, blend);
      }
    }
  }

  const Layout& layout_;
  const std::vector<SampleGrid>& grids_;
  const FloatPlaneSet& original_;
  IntPlaneSet& output_;
  std::array<ChannelCurves, FloatPlaneSet::kChannels> curves_;
  std::vector<OffsetBlend> blends_;
};

// Each worker's scratch, handed to one task at a time.
class ScratchPool {
 public:
  ScratchPool(int workers, const Layout& layout, const std::vector<SampleGrid>& grids,
              const FloatPlaneSet& original, IntPlaneSet& output) {
    for (int i = 0; i < workers; ++i)
      free_.push_back(std::make_unique<ColumnRebuild>(layout, grids, original, output));
  }

  // Relies on no more tasks running at once than there are workers. Each holds one scratch at
  // most, so the list is not empty here.
  std::unique_ptr<ColumnRebuild> Take() {
    std::lock_guard lock(mutex_);
    std::unique_ptr<ColumnRebuild> scratch = std::move(free_.back());
    free_.pop_back();
    return scratch;
  }

  void Give(std::unique_ptr<ColumnRebuild> scratch) {
    std::lock_guard lock(mutex_);
    free_.push_back(std::move(scratch));
  }

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<ColumnRebuild>> free_;
};

}  // namespace

bool LocalLinearLUT(int factor, const FloatPlaneSet& original, const FloatPlaneSet& block_means,
                    IntPlaneSet& output, int full_width, int full_height, int threads,
                    const CancellationToken& cancel) {
  if (cancel.IsCancelled()) return false;
  const Layout layout = LayoutFor(factor, full_width, full_height);
  // The small grid's levels sit in the corner of the output, so the grids must be built before any
  // task overwrites them.
  std::vector<SampleGrid> grids;
  for (int c = 0; c < FloatPlaneSet::kChannels; ++c)
    grids.emplace_back(block_means.channel(c), output.channel(c), full_width / factor,
                       full_height / factor);

  const std::int64_t tasks = layout.block_columns * layout.tasks_per_block_column;
  // The inner maximum keeps the bounds of the clamp in order when an empty picture gives no tasks.
  const int workers = static_cast<int>(std::clamp<std::int64_t>(ThreadsFor(threads), 1, std::max<std::int64_t>(tasks, 1)));
  ScratchPool pool(workers, layout, grids, original, output);
  return RunTasks(
      static_cast<int>(tasks), workers,
      [&](int task) {
        if (cancel.IsCancelled()) return false;
        const std::int64_t bx = task / layout.tasks_per_block_column;
        // With factor 20 and 3 tasks per block column, task 4 is the second of block column 1 and
        // covers columns 28 to 35; task 5 stops at 40, the block's end.
        const std::int64_t first =
            bx * layout.factor + task % layout.tasks_per_block_column * kColumnsPerTask;
        const std::int64_t last = std::min({first + kColumnsPerTask, (bx + 1) * layout.factor,
                                            static_cast<std::int64_t>(full_width)});
        // In a partial last block some tasks start beyond the picture: at width 25, task 4 would
        // start at column 28 and has nothing to do.
        if (first < last) {
          std::unique_ptr<ColumnRebuild> scratch = pool.Take();
          scratch->Run(bx, static_cast<int>(first), static_cast<int>(last));
          pool.Give(std::move(scratch));
        }
        return true;
      },
      [](int) {});
}

}  // namespace orvex
