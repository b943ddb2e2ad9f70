#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "appearance/grid_levels.h"
#include "appearance/visual_appearance.h"

namespace orvex {

// Grid passes over one picture whose settings change from pass to pass, each keeping
// what the next can use: the picture's levels and the levels each channel holds, for as
// long as the session lives; for one Alfa, the weight sums; for one Alfa and cell, the
// node geometry and the kernel's convolution (two cells at a time: a preview's coarse one
// and the rule's); and for a pass that asks for it, every channel's convolved level sums,
// so that a pass whose shape or slope alone has changed costs only its curves and slice.
// The convolved sums are kept as half floats (half_floats.h), splatted and convolved a
// batch of levels at a time, so that a 12-megapixel picture's stay within about 200 MB.
class GridSession {
 public:
  // `levels`: the picture's (width x height), taken over.
  GridSession(LevelPlaneSet levels, int threads);
  ~GridSession();
  GridSession(const GridSession&) = delete;
  GridSession& operator=(const GridSession&) = delete;

  struct Settings {
    float alfa;  // the weights are the formula's for it (no table)
    int cell;    // the grid's, as GridCellFor gives it or coarser
    Shape shape;
    float inverse_slope;
  };

  // The pass for these settings, channel by channel: channel c's appearance goes to
  // output(c), asked for once its convolutions are done, then done(c).
  // `keep`: keep the convolutions for the next pass at this Alfa and cell. The progress
  // lines and the cancellation of the other engines; false when cancelled, keeping what
  // was complete. A pass the grid does not take throws std::logic_error.
  [[nodiscard]] bool Pass(const Settings& settings, bool keep,
                          const std::function<Plane<float>&(int channel)>& output,
                          const std::function<void(int channel)>& done, const PassContext& context);

  // Whether a pass at these settings finds every channel's convolutions kept.
  [[nodiscard]] bool Kept(const Settings& settings) const;

  [[nodiscard]] const LevelPlaneSet& levels() const { return levels_; }
  [[nodiscard]] int width() const { return levels_.width(); }
  [[nodiscard]] int height() const { return levels_.height(); }

  // What a kept pass at a cell of `cell` holds at its peak besides the levels and the
  // planes it writes, in bytes, for a picture whose channels hold `slots` levels in all
  // (3 x 256 at most): its convolved sums as half floats, a batch of float sums, the
  // weight sums' quarter, the transforms' workspaces and the curves' scratch.
  [[nodiscard]] static std::size_t PassBytes(int width, int height, int cell, int threads, std::size_t slots);
  // The same for this session's picture.
  [[nodiscard]] std::size_t PassBytes(int cell) const;

 private:
  struct Weights;
  struct Stage;
  [[nodiscard]] Stage* Prepare(const Settings& settings, const CancellationToken& cancel);
  [[nodiscard]] bool ConvolveAndKeep(Stage& stage, int channel, const std::function<void(double)>& progress,
                                     const CancellationToken& cancel);
  [[nodiscard]] bool SliceKept(const Stage& stage, int channel, const Settings& settings, Plane<float>& out,
                               const std::function<void(double)>& progress, const CancellationToken& cancel);

  LevelPlaneSet levels_;
  int threads_;
  ChannelLevels slots_;
  std::unique_ptr<Weights> weights_;
  std::vector<std::unique_ptr<Stage>> stages_;  // the most recently used last
};

}  // namespace orvex
