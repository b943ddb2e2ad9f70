// Tone scaling's per-value work, compiled once per SIMD target and chosen at run time.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "scaling/level_mapping_simd.cpp"
#include <cmath>

#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"
#include "scaling/level_mapping.h"

#ifndef ORVEX_LEVEL_MAPPING_ONCE
#define ORVEX_LEVEL_MAPPING_ONCE
namespace orvex {
namespace {

// How far from a half a value computed in double must lie for its level to be sure. The
// rule's t, rounded to float, moves by at most half a float step: 2^-17 below 256, where
// every level but the clamped 255 lies; the double's own error is about 1e-13.
constexpr double kHalfMargin = 0x1p-13;

// Whether the level of `t` must be worked out exactly: within the margin of a half, or
// not a number (an infinite t has no fraction either).
inline bool NearAHalf(double t) {
  const double fraction = t - std::floor(t);
  return !(std::fabs(fraction - 0.5) > kHalfMargin);
}

}  // namespace
}  // namespace orvex
#endif

HWY_BEFORE_NAMESPACE();
namespace orvex {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

void MapToLevels(const float* values, std::size_t count, double gain, double offset, ExactLevel exact,
                 const void* rule, std::uint8_t* levels) {
  const hn::ScalableTag<double> d;
  const hn::Rebind<float, decltype(d)> df;
  const hn::Rebind<std::int32_t, decltype(d)> di;
  const hn::Rebind<std::uint8_t, decltype(d)> du8;
  const std::size_t lanes = hn::Lanes(d);
  const auto gains = hn::Set(d, gain);
  const auto offsets = hn::Set(d, offset);
  const auto half = hn::Set(d, 0.5);
  const auto margin = hn::Set(d, kHalfMargin);
  const auto lowest = hn::Zero(d);
  const auto highest = hn::Set(d, 255.0);
  // Halves round down: above n + 0.5 is n + 1, up to it n; then the clamp to 0 .. 255.
  const auto level_of = [](double t) {
    return static_cast<std::uint8_t>(std::fmin(std::fmax(std::ceil(t - 0.5), 0.0), 255.0));
  };
  const auto one = [&](std::size_t i) {
    const double t = static_cast<double>(values[i]) * gain + offset;
    levels[i] = NearAHalf(t) ? exact(values[i], rule) : level_of(t);
  };
  std::size_t i = 0;
  for (; i + lanes <= count; i += lanes) {
    const auto t = hn::MulAdd(hn::PromoteTo(d, hn::LoadU(df, values + i)), gains, offsets);
    const auto near = hn::Not(hn::Gt(hn::Abs(hn::Sub(hn::Sub(t, hn::Floor(t)), half)), margin));
    const auto level = hn::Min(hn::Max(hn::Ceil(hn::Sub(t, half)), lowest), highest);
    hn::StoreU(hn::DemoteTo(du8, hn::DemoteTo(di, level)), du8, levels + i);
    // Rare: about one value in four thousand.
    if (!hn::AllFalse(d, near))
      for (std::size_t j = i; j < i + lanes; ++j) one(j);
  }
  for (; i < count; ++i) one(i);
}

Extremes FindExtremes(const float* values, std::size_t count, Extremes start) {
  const hn::ScalableTag<float> d;
  const std::size_t lanes = hn::Lanes(d);
  auto maxima = hn::Set(d, start.maximum);
  auto minima = hn::Set(d, start.minimum);
  std::size_t i = 0;
  for (; i + lanes <= count; i += lanes) {
    const auto v = hn::LoadU(d, values + i);
    maxima = hn::IfThenElse(hn::Gt(v, maxima), v, maxima);
    minima = hn::IfThenElse(hn::Lt(v, minima), v, minima);
  }
  // Lanes hold no NaN and replace nothing by an equal value: the extremes of the lanes are
  // the extremes, in any order (of zeros of both signs, the rules give the same levels).
  alignas(64) float lane_maxima[hn::MaxLanes(d)];
  alignas(64) float lane_minima[hn::MaxLanes(d)];
  hn::Store(maxima, d, lane_maxima);
  hn::Store(minima, d, lane_minima);
  Extremes found = start;
  for (std::size_t lane = 0; lane < lanes; ++lane) {
    if (lane_maxima[lane] > found.maximum) found.maximum = lane_maxima[lane];
    if (lane_minima[lane] < found.minimum) found.minimum = lane_minima[lane];
  }
  for (; i < count; ++i) {
    if (values[i] > found.maximum) found.maximum = values[i];
    if (values[i] < found.minimum) found.minimum = values[i];
  }
  return found;
}

const char* LevelMappingTargetName() { return hwy::TargetName(HWY_TARGET); }

}  // namespace HWY_NAMESPACE
}  // namespace orvex
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orvex {

HWY_EXPORT(MapToLevels);
HWY_EXPORT(FindExtremes);
HWY_EXPORT(LevelMappingTargetName);

void MapToLevels(const float* values, std::size_t count, double gain, double offset, ExactLevel exact,
                 const void* rule, std::uint8_t* levels) {
  HWY_DYNAMIC_DISPATCH(MapToLevels)(values, count, gain, offset, exact, rule, levels);
}

Extremes FindExtremes(const float* values, std::size_t count, Extremes start) {
  return HWY_DYNAMIC_DISPATCH(FindExtremes)(values, count, start);
}

const char* LevelMappingTarget() { return HWY_DYNAMIC_DISPATCH(LevelMappingTargetName)(); }

}  // namespace orvex
#endif  // HWY_ONCE
