#include "subsample/full_resolution_rebuild.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "subsample/column_rebuild.h"
#include "subsample/offset_blend.h"
#include "subsample/sample_grid.h"
#include "subsample/tone_curve.h"
#include "support/parallel_tasks.h"

namespace orvex {
namespace {

// A task rebuilds neighbouring columns of about this many pixels: enough block columns
// that each block's curves are prepared about once rather than three times (as its own
// column and as each neighbour's), few enough that every task takes milliseconds, which
// is how often the cancellation token is looked at.
constexpr std::int64_t kPixelsPerTask = std::int64_t{1} << 18;
constexpr std::int64_t kMaxColumnsPerTask = 64;

struct Layout {
  std::int64_t factor;
  std::int64_t half;  // offset of a block's centre
  std::int64_t width;
  std::int64_t height;
  std::int64_t block_rows;  // of the full image, partial ones included
  std::int64_t columns_per_task;
};

Layout LayoutFor(int factor, int width, int height) {
  Layout layout{};
  layout.factor = factor;
  layout.half = layout.factor / 2;
  layout.width = width;
  layout.height = height;
  layout.block_rows = (layout.height + layout.factor - 1) / layout.factor;
  layout.columns_per_task = std::clamp<std::int64_t>(
      kPixelsPerTask / std::max<std::int64_t>(layout.height, 1), 1, kMaxColumnsPerTask);
  return layout;
}

// The curves of one block column for the three channels, block row by at index by + 1,
// for rows -1 .. block_rows.
struct CurveColumn {
  std::int64_t bx = -2;  // none yet: no column asks for -2
  std::array<std::vector<ToneCurve>, FloatPlaneSet::kChannels> channels;
};

// Where a column's levels come from and where its output goes: planes of the kernel's
// own types, read and written in place; or levels in bytes, through a column of each
// type per worker, so that the kernel and its results stay the same. A column is read
// whole before any of it is written, so that the output may be the input itself.
template <typename Level, typename Out>
class ColumnPlanes {
 public:
  ColumnPlanes(const PlaneSet<Level>& original, PlaneSet<Out>& output, std::int64_t height)
      : original_(original), output_(output) {
    if constexpr (!std::is_same_v<Level, float>) levels_.resize(static_cast<std::size_t>(height));
    if constexpr (!std::is_same_v<Out, std::int32_t>) out_.resize(static_cast<std::size_t>(height));
  }

  const float* Levels(int c, int x) {
    if constexpr (std::is_same_v<Level, float>) {
      return original_.column(c, x);
    } else {
      const Level* from = original_.column(c, x);
      std::copy(from, from + levels_.size(), levels_.begin());
      return levels_.data();
    }
  }

  std::int32_t* Output(int c, int x) {
    if constexpr (std::is_same_v<Out, std::int32_t>) return output_.column(c, x);
    else return out_.data();
  }

  // The column's output is complete.
  void Done(int c, int x) {
    if constexpr (!std::is_same_v<Out, std::int32_t>)
      std::transform(out_.begin(), out_.end(), output_.column(c, x),
                     [](std::int32_t level) { return static_cast<Out>(level); });
  }

 private:
  const PlaneSet<Level>& original_;
  PlaneSet<Out>& output_;
  std::vector<float> levels_;
  std::vector<std::int32_t> out_;
};

// One worker's scratch, reserved up front so that rebuilding allocates nothing.
template <typename Level, typename Out>
class ColumnRebuild {
 public:
  ColumnRebuild(const Layout& layout, const std::vector<SampleGrid>& grids,
                const EqualLevelOutputs& equal_levels, const PlaneSet<Level>& original,
                PlaneSet<Out>& output)
      : layout_(layout),
        grids_(grids),
        equal_levels_(equal_levels),
        planes_(original, output, layout.height) {
    for (CurveColumn& column : curve_columns_)
      for (std::vector<ToneCurve>& curves : column.channels)
        curves.reserve(static_cast<std::size_t>(layout.block_rows + 2));
    const auto rows = static_cast<std::size_t>(std::min(layout.factor, layout.height));
    blends_.reserve(rows);
    const std::size_t padded = (rows + kBlendPadding - 1) / kBlendPadding * kBlendPadding;
    for (std::vector<double>& weights : weights_) weights.resize(padded);
    margin_scales_.resize(padded);
  }

  // Columns [first, last).
  void Run(std::int64_t first, std::int64_t last) {
    for (CurveColumn& column : curve_columns_) column.bx = -2;
    for (std::int64_t x = first; x < last; ++x) {
      const std::int64_t bx = x / layout_.factor;
      const std::int64_t ox = x - bx * layout_.factor;
      // With factor 1 every pixel is its block's centre and needs no neighbour.
      const std::int64_t beside = ox > layout_.half ? bx + 1 : bx - 1;
      const CurveColumn& own = Curves(bx, bx);
      const CurveColumn& neighbour = layout_.factor > 1 ? Curves(beside, bx) : own;
      PrepareBlends(ox);
      for (int c = 0; c < FloatPlaneSet::kChannels; ++c) {
        RebuildColumn({planes_.Levels(c, static_cast<int>(x)),
                       planes_.Output(c, static_cast<int>(x)),
                       &grids_[static_cast<std::size_t>(c)],
                       layout_.factor,
                       layout_.half,
                       layout_.height,
                       layout_.block_rows,
                       bx,
                       ox,
                       own.channels[c].data(),
                       neighbour.channels[c].data(),
                       blends_.data(),
                       {weights_[0].data(), weights_[1].data(), weights_[2].data()},
                       margin_scales_.data(),
                       equal_levels_.At(ox, 0)});
        planes_.Done(c, static_cast<int>(x));
      }
    }
  }

 private:
  // The curves of block column bx, prepared unless they are among the three kept, in
  // place of one that the columns from block column `current` on no longer need.
  const CurveColumn& Curves(std::int64_t bx, std::int64_t current) {
    for (const CurveColumn& column : curve_columns_)
      if (column.bx == bx) return column;
    CurveColumn& column = *std::find_if(
        curve_columns_.begin(), curve_columns_.end(),
        [&](const CurveColumn& c) { return c.bx < current - 1 || c.bx > current + 1; });
    column.bx = bx;
    for (int c = 0; c < FloatPlaneSet::kChannels; ++c) {
      std::vector<ToneCurve>& curves = column.channels[c];
      curves.clear();
      for (std::int64_t by = -1; by <= layout_.block_rows; ++by)
        curves.push_back(PrepareToneCurve(grids_[static_cast<std::size_t>(c)], static_cast<int>(bx),
                                          static_cast<int>(by)));
    }
    return column;
  }

  // The blends of every row offset of a column at offset ox, shared by the channels.
  void PrepareBlends(std::int64_t ox) {
    blends_.clear();
    const std::int64_t rows = std::min(layout_.factor, layout_.height);
    for (std::int64_t oy = 0; oy < rows; ++oy) {
      OffsetBlend blend = PrepareOffsetBlend(
          QuadrantBlocks(ox, oy, layout_.half), ox, oy, layout_.factor);
      blend.equal_level_outputs = equal_levels_.At(ox, oy);
      const auto at = static_cast<std::size_t>(oy);
      for (int k = 0; k < 3; ++k)
        weights_[k][at] = blend.centre ? (k == 0 ? 1.0 : 0.0) : blend.weights[k];
      margin_scales_[at] = blend.centre ? 0.0 : kMarginScale;
      blends_.push_back(blend);
    }
  }

  const Layout& layout_;
  const std::vector<SampleGrid>& grids_;
  const EqualLevelOutputs& equal_levels_;
  ColumnPlanes<Level, Out> planes_;
  std::array<CurveColumn, 3> curve_columns_;
  std::vector<OffsetBlend> blends_;
  std::array<std::vector<double>, 3> weights_;
  std::vector<double> margin_scales_;
};

template <typename Level, typename Out>
bool Rebuild(int factor, const PlaneSet<Level>& original, const FloatPlaneSet& block_means,
             const IntPlaneSet& small_levels, PlaneSet<Out>& output, int full_width, int full_height, int threads,
             const CancellationToken& cancel, WorkProgress* progress) {
  if (cancel.IsCancelled()) return false;
  const Layout layout = LayoutFor(factor, full_width, full_height);
  std::vector<SampleGrid> grids;
  for (int c = 0; c < FloatPlaneSet::kChannels; ++c)
    grids.emplace_back(block_means.channel(c), small_levels.channel(c), full_width / factor,
                       full_height / factor);

  const std::int64_t tasks = (layout.width + layout.columns_per_task - 1) / layout.columns_per_task;
  const int workers = static_cast<int>(
      std::clamp<std::int64_t>(ThreadsFor(threads), 1, std::max<std::int64_t>(tasks, 1)));
  const EqualLevelOutputs equal_levels(layout.factor, full_width, full_height);
  std::vector<ColumnRebuild<Level, Out>> scratch;
  scratch.reserve(static_cast<std::size_t>(workers));
  for (int i = 0; i < workers; ++i) scratch.emplace_back(layout, grids, equal_levels, original, output);
  return RunTasks(
      static_cast<int>(tasks), workers,
      [&](int task, int worker) {
        if (cancel.IsCancelled()) return false;
        const std::int64_t first = task * layout.columns_per_task;
        scratch[static_cast<std::size_t>(worker)].Run(
            first, std::min(first + layout.columns_per_task, layout.width));
        return true;
      },
      [&](int started) {
        if (progress && tasks > 0) progress->Reached(static_cast<double>(started) / static_cast<double>(tasks));
      });
}

}  // namespace

bool RebuildFullResolution(int factor, const FloatPlaneSet& original, const FloatPlaneSet& block_means,
                           IntPlaneSet& output, int full_width, int full_height, int threads,
                           const CancellationToken& cancel, WorkProgress* progress) {
  // The small grid's scaled levels are read from the output's corner (SampleGrid copies
  // them) before any pixel is rebuilt.
  return Rebuild(factor, original, block_means, output, output, full_width, full_height, threads, cancel, progress);
}

bool RebuildFullResolution(int factor, const LevelPlaneSet& original, const FloatPlaneSet& block_means,
                           const IntPlaneSet& small_levels, LevelPlaneSet& output, int full_width, int full_height,
                           int threads, const CancellationToken& cancel, WorkProgress* progress) {
  return Rebuild(factor, original, block_means, small_levels, output, full_width, full_height, threads, cancel,
                 progress);
}

}  // namespace orvex
