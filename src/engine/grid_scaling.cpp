/*
 * Gives a grid pass two readings of each channel: the first stores one Extremes per column, the
 * second turns them into a ChannelScale and writes levels. column_extremes_ and scale_ are used
 * again for the next channel, so both readings of one channel must end before another channel
 * begins.
 */
#include "engine/grid_scaling.h"

#include "support/index_size.h"

namespace orvex {

GridScaling::GridScaling(Scaling scaling, const MeanGray& gray, LevelPlaneSet& levels, int width)
    : scaling_(scaling), gray_(gray), levels_(levels), column_extremes_(Size(width)) {}

GridReadings GridScaling::Readings() {
  return {2, [this](int channel, int reading) { return Sink(channel, reading); }};
}

AppearanceColumnSink GridScaling::Sink(int channel, int reading) {
  if (reading == 0) {
    // Each column's own, whichever thread slices it.
    return [this](int x, std::span<const float> column) { column_extremes_[Size(x)] = ColumnExtremes(column); };
  }
  // This runs when the second sink is asked for, not when it is called, so the first reading must
  // be complete by then.
  Extremes extremes = ScalingStart();
  for (const Extremes& column : column_extremes_) extremes = CombineExtremes(extremes, column);
  const ChannelScale& scale = scale_.emplace(scaling_, extremes, gray_[Size(channel)]);
  Plane<std::uint8_t>& levels = levels_.channel(channel);
  return [&scale, &levels](int x, std::span<const float> column) { scale.MapColumn(column, levels.column(x)); };
}

}  // namespace orvex
