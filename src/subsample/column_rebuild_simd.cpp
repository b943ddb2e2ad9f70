// The column kernel of the rebuild, compiled once per SIMD target and chosen at run time.
// Lanes hold consecutive rows of one block's part of the column, so that its own curve
// and the curve beside it are the same for every lane and their tables fit one vector;
// the vertical neighbour is the block above for the first half of the rows and the one
// below for the rest. Lanes whose level needs more than this (not an exact level, a cell
// 255 away) or whose blend the estimate does not settle are rebuilt by RebuildPixel.

#ifndef HWY_DISABLED_TARGETS
#define HWY_DISABLED_TARGETS (HWY_SVE | HWY_SVE2 | HWY_SVE_256 | HWY_SVE2_128 | HWY_RVV)
#endif

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "subsample/column_rebuild_simd.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep

#include <algorithm>
#include <cstdint>

#include "hwy/highway.h"
#include "subsample/column_rebuild.h"

HWY_BEFORE_NAMESPACE();
namespace orvex {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Eight lanes hold a curve's table of eight; narrower targets go pixel by pixel.
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX2

// With factor 1 a vector would hold one pixel of one block; from 2 on the vectors win
// (measured at 12 megapixels) though most of their lanes stay empty below 8.
constexpr std::int64_t kMinVectorFactor = 2;

using FloatTag = hn::CappedTag<float, ToneCurve::kTableSize>;
using IntTag = hn::RebindToSigned<FloatTag>;
using HalfTag = hn::Half<FloatTag>;
using DoubleTag = hn::Repartition<double, FloatTag>;
using HalfIntTag = hn::Rebind<std::int32_t, DoubleTag>;
using FloatVec = hn::Vec<FloatTag>;
using IntVec = hn::Vec<IntTag>;
using DoubleVec = hn::Vec<DoubleTag>;
using FloatMask = hn::Mask<FloatTag>;

struct Doubles {
  DoubleVec lower;
  DoubleVec upper;
};

HWY_INLINE Doubles Promote(FloatVec v) {
  const DoubleTag dd;
  const HalfTag dh;
  return {hn::PromoteTo(dd, hn::LowerHalf(dh, v)), hn::PromoteTo(dd, hn::UpperHalf(dh, v))};
}

HWY_INLINE FloatVec Demote(const Doubles& v) {
  const FloatTag df;
  const HalfTag dh;
  return hn::Combine(df, hn::DemoteTo(dh, v.upper), hn::DemoteTo(dh, v.lower));
}

// OutputLevel of every lane: clamped to 0..255 and truncated.
HWY_INLINE IntVec OutputLevels(const Doubles& v) {
  const DoubleTag dd;
  const HalfIntTag dhi;
  const IntTag di;
  const auto clamp = [&](DoubleVec x) {
    return hn::DemoteTo(dhi, hn::Min(hn::Max(x, hn::Zero(dd)), hn::Set(dd, 255.0)));
  };
  return hn::Combine(di, clamp(v.upper), clamp(v.lower));
}

// The curve of one block as vectors: the same for every lane.
struct Curve {
  FloatVec bounds[ToneCurve::kMaxCells];
  FloatVec inputs;
  FloatVec outputs;
  FloatVec slopes;
  FloatVec near_lower;
  FloatVec near_upper;
};

HWY_INLINE Curve LoadCurve(const ToneCurve& c) {
  const FloatTag df;
  Curve curve;
  for (int j = 0; j < ToneCurve::kMaxCells; ++j) curve.bounds[j] = hn::Set(df, c.bounds[j]);
  curve.inputs = hn::Load(df, c.inputs.data());
  curve.outputs = hn::Load(df, c.outputs.data());
  curve.slopes = hn::Load(df, c.slopes.data());
  curve.near_lower = hn::Set(df, c.near_lower);
  curve.near_upper = hn::Set(df, c.near_upper);
  return curve;
}

// Lanes in `second` take the curve `b`, the others `a`.
HWY_INLINE Curve EitherCurve(const Curve& a, const Curve& b, FloatMask second) {
  Curve curve;
  for (int j = 0; j < ToneCurve::kMaxCells; ++j)
    curve.bounds[j] = hn::IfThenElse(second, b.bounds[j], a.bounds[j]);
  curve.near_lower = hn::IfThenElse(second, b.near_lower, a.near_lower);
  curve.near_upper = hn::IfThenElse(second, b.near_upper, a.near_upper);
  return curve;
}

HWY_INLINE FloatMask Near(const Curve& c, FloatVec level) {
  return hn::And(hn::Gt(level, c.near_lower), hn::Lt(level, c.near_upper));
}

// How many cells lie at or below each lane's level: its segment of the curve.
HWY_INLINE IntVec Segments(const Curve& c, FloatVec level) {
  const IntTag di;
  const IntVec one = hn::Set(di, 1);
  IntVec segment = hn::Zero(di);
  for (int j = 0; j < ToneCurve::kMaxCells; ++j)
    segment =
        hn::Add(segment, hn::IfThenElseZero(hn::RebindMask(di, hn::Le(c.bounds[j], level)), one));
  return segment;
}

// (v - s) * slope + o of the segment, in double where it is exact (tone_curve.h).
HWY_INLINE FloatVec MapOnSegment(FloatVec level, FloatVec lower_input, FloatVec lower_output,
                                 FloatVec slope) {
  const Doubles difference = Promote(hn::Sub(level, lower_input));
  const Doubles s = Promote(slope);
  const Doubles o = Promote(lower_output);
  return Demote({hn::MulAdd(difference.lower, s.lower, o.lower),
                 hn::MulAdd(difference.upper, s.upper, o.upper)});
}

HWY_INLINE FloatVec MapThrough(const Curve& c, FloatVec level) {
  const FloatTag df;
  const auto index = hn::IndicesFromVec(df, Segments(c, level));
  return MapOnSegment(level, hn::TableLookupLanes(c.inputs, index),
                      hn::TableLookupLanes(c.outputs, index),
                      hn::TableLookupLanes(c.slopes, index));
}

HWY_INLINE FloatVec MapThroughEither(const Curve& a, const Curve& b, const Curve& either,
                                     FloatMask second, FloatVec level) {
  const FloatTag df;
  const auto index = hn::IndicesFromVec(df, Segments(either, level));
  const auto lookup = [&](FloatVec table_a, FloatVec table_b) {
    return hn::IfThenElse(second, hn::TableLookupLanes(table_b, index),
                          hn::TableLookupLanes(table_a, index));
  };
  return MapOnSegment(level, lookup(a.inputs, b.inputs), lookup(a.outputs, b.outputs),
                      lookup(a.slopes, b.slopes));
}

HWY_INLINE FloatMask ExactLevels(FloatVec level) {
  const FloatTag df;
  return hn::And(hn::Le(hn::Abs(level), hn::Set(df, kExactLevelLimit)),
                 hn::Eq(level, hn::Round(level)));
}

// The low and high ends of the blend's margin around its estimate, for one half of the
// lanes.
HWY_INLINE void BlendEnds(DoubleVec a, DoubleVec b, DoubleVec c, const double* const weights[3],
                          const double* margin_scales, std::size_t at, DoubleVec& low,
                          DoubleVec& high) {
  const DoubleTag dd;
  const DoubleVec estimate = hn::MulAdd(
      a, hn::LoadU(dd, weights[0] + at),
      hn::MulAdd(b, hn::LoadU(dd, weights[1] + at), hn::Mul(c, hn::LoadU(dd, weights[2] + at))));
  const DoubleVec margin = hn::Mul(hn::Max(hn::Abs(a), hn::Max(hn::Abs(b), hn::Abs(c))),
                                   hn::LoadU(dd, margin_scales + at));
  low = hn::Sub(estimate, margin);
  high = hn::Add(estimate, margin);
}

void RebuildColumnVectors(const ColumnRebuildJob& job) {
  if (job.factor < kMinVectorFactor || !job.grid->exact_levels()) return RebuildColumnScalar(job);
  const FloatTag df;
  const IntTag di;
  const DoubleTag dd;
  constexpr std::int64_t kLanes = ToneCurve::kTableSize;
  alignas(32) std::int32_t results[kLanes];
  alignas(32) std::int32_t settled_lanes[kLanes];
  alignas(32) std::int32_t simple_lanes[kLanes];
  alignas(32) float mapped[3][kLanes];

  for (std::int64_t by = 0; by < job.block_rows; ++by) {
    const std::int64_t top = by * job.factor;
    const std::int64_t rows = std::min(job.factor, job.height - top);
    const std::size_t at = static_cast<std::size_t>(by) + 1;
    const Curve own = LoadCurve(job.own[at]);
    const Curve beside = LoadCurve(job.beside[at]);
    const Curve above = LoadCurve(job.own[at - 1]);
    const Curve below = LoadCurve(job.own[at + 1]);

    for (std::int64_t first = 0; first < rows; first += kLanes) {
      const auto count = static_cast<std::size_t>(std::min(kLanes, rows - first));
      const auto first_lane = static_cast<std::int32_t>(first);
      const FloatMask valid = hn::FirstN(df, count);
      const FloatVec level = hn::MaskedLoad(valid, df, job.levels + top + first);
      const FloatMask look_below = hn::RebindMask(
          df, hn::Gt(hn::Iota(di, first_lane), hn::Set(di, static_cast<std::int32_t>(job.half))));
      const Curve vertical = EitherCurve(above, below, look_below);
      const auto simple = hn::RebindMask(
          di,
          hn::And(hn::And(valid, ExactLevels(level)),
                  hn::And(hn::And(Near(own, level), Near(beside, level)), Near(vertical, level))));

      const FloatVec m0 = MapThrough(own, level);
      const FloatVec m1 = MapThrough(beside, level);
      const FloatVec m2 = MapThroughEither(above, below, vertical, look_below, level);
      const Doubles r0 = Promote(m0);
      const Doubles r1 = Promote(m1);
      const Doubles r2 = Promote(m2);
      const std::size_t half = hn::Lanes(dd);
      Doubles low, high;
      BlendEnds(r0.lower, r1.lower, r2.lower, job.weights, job.margin_scales, first, low.lower,
                high.lower);
      BlendEnds(r0.upper, r1.upper, r2.upper, job.weights, job.margin_scales, first + half,
                low.upper, high.upper);
      IntVec levels = OutputLevels(low);
      auto settled = hn::And(simple, hn::Eq(levels, OutputLevels(high)));

      if (job.equal_level_outputs && !hn::AllTrue(di, settled)) {
        const FloatMask equal =
            hn::And(hn::And(hn::Eq(m0, m1), hn::Eq(m0, m2)),
                    hn::And(hn::Eq(m0, hn::Round(m0)),
                            hn::And(hn::Ge(m0, hn::Zero(df)), hn::Le(m0, hn::Set(df, 255.0f)))));
        const auto tabulated = hn::AndNot(settled, hn::And(hn::RebindMask(di, equal), simple));
        const IntVec index = hn::IfThenElseZero(
            tabulated, hn::Add(hn::ShiftLeft<8>(hn::Iota(di, first_lane)), hn::ConvertTo(di, m0)));
        levels =
            hn::IfThenElse(tabulated, hn::GatherIndex(di, job.equal_level_outputs, index), levels);
        settled = hn::Or(settled, tabulated);
      }

      hn::Store(levels, di, results);
      if (!hn::AllTrue(di, hn::Or(settled, hn::Not(hn::RebindMask(di, valid))))) {
        hn::Store(hn::VecFromMask(di, settled), di, settled_lanes);
        hn::Store(hn::VecFromMask(di, simple), di, simple_lanes);
        hn::Store(m0, df, mapped[0]);
        hn::Store(m1, df, mapped[1]);
        hn::Store(m2, df, mapped[2]);
        for (std::size_t lane = 0; lane < count; ++lane) {
          if (settled_lanes[lane]) continue;
          const std::int64_t oy = first + static_cast<std::int64_t>(lane);
          results[lane] =
              simple_lanes[lane]
                  ? UnsettledOutputLevel({mapped[0][lane], mapped[1][lane], mapped[2][lane]},
                                         job.blends[oy])
                  : RebuildPixel(job, by, oy);
        }
      }
      std::copy_n(results, count, job.out + top + first);
    }
  }
}

#else

void RebuildColumnVectors(const ColumnRebuildJob& job) { RebuildColumnScalar(job); }

#endif

const char* RebuildKernelTarget() { return hwy::TargetName(HWY_TARGET); }

}  // namespace HWY_NAMESPACE
}  // namespace orvex
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orvex {

HWY_EXPORT(RebuildColumnVectors);
HWY_EXPORT(RebuildKernelTarget);

void RebuildColumn(const ColumnRebuildJob& job) { HWY_DYNAMIC_DISPATCH(RebuildColumnVectors)(job); }

const char* ColumnRebuildTarget() { return HWY_DYNAMIC_DISPATCH(RebuildKernelTarget)(); }

}  // namespace orvex
#endif  // HWY_ONCE
