#pragma once

#include <optional>
#include <vector>

#include "appearance/grid_readings.h"
#include "planes/plane_set.h"
#include "scaling/mean_gray.h"
#include "scaling/tone_scaling.h"

namespace orvex {

// The tone scaling of a grid pass's channels into their own levels, as ScaleChannel
// scales a plane of appearance, without the plane: a channel's first slice finds the
// extremes of each column, combined in column order once the slice is whole; its second
// maps each column to levels by the rule they give, written into the very column of
// levels the pass sliced it from (the pass has read that column, and reads no other for
// it). A 20-megapixel job then holds no 80 MB plane of floats.
class GridScaling {
 public:
  // `levels`: those the pass reads, of `width` columns.
  GridScaling(Scaling scaling, const MeanGray& gray, LevelPlaneSet& levels, int width);
  GridScaling(const GridScaling&) = delete;
  GridScaling& operator=(const GridScaling&) = delete;

  // The readings for RunGridPass, which this must outlive.
  GridReadings Readings();

 private:
  AppearanceColumnSink Sink(int channel, int reading);

  Scaling scaling_;
  MeanGray gray_;
  LevelPlaneSet& levels_;
  std::vector<Extremes> column_extremes_;  // of the channel being scaled
  std::optional<ChannelScale> scale_;      // its rule, once they are all found
};

}  // namespace orvex
