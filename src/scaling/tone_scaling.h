#pragma once

#include <cstdint>
#include <span>

#include "planes/plane_set.h"
#include "scaling/level_mapping.h"
#include "scaling/mean_gray.h"
#include "support/cancellation.h"

namespace orvex {

// Dynamic tone reproduction scaling: appearance values (about -2..2) to output levels, on
// `threads` threads (0: every core), the levels the same whatever their number.
enum class Scaling : std::int32_t { Linear = 0, WPGW = 1 };

// A level t to 0..255: truncate, go up only when the fraction exceeds one half (halves
// round down), then clamp.
std::int32_t RoundOutputLevel(float t);

// Per channel, maps the span from the channel minimum (or zero, when no value lies below
// a tiny positive start value) to its maximum linearly onto -0.5..255.5. Writes the first
// width x height values of `output`.
void ScaleLinear(const FloatPlaneSet& appearance, IntPlaneSet& output, int width, int height, int threads = 1);

// White point and gray world: per channel the maximum goes to 255 and zero to the
// channel's mean gray, with one gain on both sides of zero.
void ScaleWhitePointGrayWorld(const FloatPlaneSet& appearance, const MeanGray& mean_gray, IntPlaneSet& output,
                              int width, int height, int threads = 1);

// One channel by either rule, into levels (`mean_gray` is WP+GW's for the channel): the
// same levels as the two above give that channel. Channels are scaled apart, so a pass
// may hand over each channel as it is done. A stop through `cancel` ends it within a
// column, the levels then of no use.
void ScaleChannel(Scaling scaling, const Plane<float>& appearance, float mean_gray, Plane<std::uint8_t>& output,
                  int width, int height, int threads = 1, const CancellationToken* cancel = nullptr);

// The same a column at a time, for a channel whose appearance is handed over column by
// column and never held whole: the extremes of every column, combined in column order,
// give the channel's rule, which then maps each column to its levels. The levels are
// ScaleChannel's.
//
// What the search for the extremes starts from: a column's extremes from there, and
// those of two runs of columns, the earlier first (of equal values the earlier stays).
Extremes ScalingStart();
Extremes ColumnExtremes(std::span<const float> column);
Extremes CombineExtremes(Extremes earlier, Extremes later);

class ChannelScale {
 public:
  // The rule for a channel of these extremes; `mean_gray` is WP+GW's for the channel.
  ChannelScale(Scaling scaling, Extremes extremes, float mean_gray);

  // Every value of `appearance` to its level, into as many `levels`.
  void MapColumn(std::span<const float> appearance, std::uint8_t* levels) const;

 private:
  // The level of one value as the rule writes it down (`rule` is the scale), for the
  // values MapToLevels cannot tell apart.
  static std::uint8_t LinearLevel(float value, const void* rule);
  static std::uint8_t WhitePointGrayWorldLevel(float value, const void* rule);

  float factor_;  // Linear's k, WP+GW's g: the gain of t = value * gain + offset
  float centre_;  // Linear's mid, WP+GW's mean gray
  ExactLevel exact_;
  double offset_;
};

}  // namespace orvex
