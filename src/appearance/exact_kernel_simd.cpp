// The whole-number kernel of the exact pass, compiled once per SIMD target and chosen at
// run time. Lanes hold consecutive pixels of one column; every lane adds its partners'
// contributions in the pair loop's order, so each lane's float sums are those of the pair
// loop, bit for bit.

// The kernel keeps vectors in arrays, which the sizeless vector types of these targets
// do not allow.
#ifndef HWY_DISABLED_TARGETS
#define HWY_DISABLED_TARGETS (HWY_SVE | HWY_SVE2 | HWY_SVE_256 | HWY_SVE2_128 | HWY_RVV)
#endif

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "appearance/exact_kernel_simd.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "appearance/exact_kernel.h"
#include "hwy/highway.h"

HWY_BEFORE_NAMESPACE();
namespace orvex {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using FloatTag = hn::ScalableTag<float>;
using FloatVec = hn::Vec<FloatTag>;

// Blocks of kVectors vectors share each partner's loads and keep kVectors independent
// chains per sum, which hides the latency of the additions. Targets with 32 vector
// registers hold four blocks of sums and pixel values; the others two.
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX3
inline constexpr int kMaxVectors = 4;
#else
inline constexpr int kMaxVectors = 2;
#endif
static_assert(kMaxVectors * HWY_LANES(float) <= kExactBlockRows,
              "the mirrored weights are padded for kExactBlockRows rows past the last row");

// The largest level the saturation test compares with: every difference is at most 2^24,
// and 2^24 is exact in float, so capping L there changes no comparison.
float LevelLimit(std::int64_t level_count) {
  return static_cast<float>(std::min<std::int64_t>(level_count, std::int64_t{1} << 24));
}

// float(m * f), or float((m * w) / x), per lane in double (see exact_levels.h).
template <LevelFormula kFormula>
HWY_INLINE FloatVec LevelValues(FloatVec m, const double* factors, double inverse_slope) {
  const FloatTag df;
#if HWY_TARGET == HWY_SCALAR
  const hn::Rebind<double, FloatTag> dd;
  auto level = hn::Mul(hn::PromoteTo(dd, m), hn::LoadU(dd, factors));
  if constexpr (kFormula == LevelFormula::Quotient) level = hn::Div(level, hn::Set(dd, inverse_slope));
  return hn::DemoteTo(df, level);
#else
  const hn::Half<FloatTag> dh;
  const hn::Repartition<double, FloatTag> dd;
  auto lo = hn::Mul(hn::PromoteTo(dd, hn::LowerHalf(dh, m)), hn::LoadU(dd, factors));
  auto hi = hn::Mul(hn::PromoteTo(dd, hn::UpperHalf(dh, m)), hn::LoadU(dd, factors + hn::Lanes(dd)));
  if constexpr (kFormula == LevelFormula::Quotient) {
    lo = hn::Div(lo, hn::Set(dd, inverse_slope));
    hi = hn::Div(hi, hn::Set(dd, inverse_slope));
  }
  return hn::Combine(df, hn::DemoteTo(dh, hi), hn::DemoteTo(dh, lo));
#endif
}

template <int kVectors, Shape kShape, LevelFormula kFormula>
bool SumVectors(const ExactPass& pass, int column, int first_row, int row_count) {
  const FloatTag df;
  const int lanes = static_cast<int>(hn::Lanes(df));
  const int rows = kVectors * lanes;
  constexpr int kChannels = FloatPlaneSet::kChannels;

  // Lanes past the image's last row work on zeros and are never stored.
  std::vector<float> staging(static_cast<std::size_t>(rows), 0.0f);
  const auto load_column = [&](const float* source) {
    std::copy(source + first_row, source + first_row + row_count, staging.begin());
  };
  FloatVec pixel[kChannels][kVectors];
  FloatVec sum[kChannels][kVectors];
  FloatVec weight_sum[kVectors];
  for (int c = 0; c < kChannels; ++c) {
    load_column(pass.input.column(c, column));
    for (int k = 0; k < kVectors; ++k) pixel[c][k] = hn::LoadU(df, staging.data() + k * lanes);
    load_column(pass.output.column(c, column));
    for (int k = 0; k < kVectors; ++k) sum[c][k] = hn::LoadU(df, staging.data() + k * lanes);
  }
  for (int k = 0; k < kVectors; ++k) weight_sum[k] = hn::Zero(df);

  const FloatVec one = hn::Set(df, 1.0f);
  const FloatVec minus_one = hn::Set(df, -1.0f);
  const FloatVec level_limit = hn::Set(df, LevelLimit(pass.level_count));
  const double inverse_slope = pass.inverse_slope;

  for (int partner_column = 0; partner_column < pass.width; ++partner_column) {
    if (pass.cancel.IsCancelled()) return false;
    const int dx = std::abs(partner_column - column);
    // Entry j = yp - yq of the mirrored column; for partner row yq the block's lanes read
    // the slice starting at j = first_row - yq.
    const float* saturated = pass.weights.saturated(dx) + first_row;
    const double* factors = kShape == Shape::Slope ? pass.weights.level_factors(dx) + first_row
                                                   : nullptr;
    const float* partner[kChannels];
    for (int c = 0; c < kChannels; ++c) partner[c] = pass.input.column(c, partner_column);

    for (int yq = 0; yq < pass.height; ++yq) {
      FloatVec other[kChannels];
      for (int c = 0; c < kChannels; ++c) other[c] = hn::Set(df, partner[c][yq]);
      for (int k = 0; k < kVectors; ++k) {
        const int offset = k * lanes - yq;
        const FloatVec w0 = hn::LoadU(df, saturated + offset);
        weight_sum[k] = hn::Add(weight_sum[k], w0);
        if constexpr (kShape == Shape::Sign) {
          for (int c = 0; c < kChannels; ++c) {
            // The difference is a whole number, so the clamp is its sign, and sign * w0
            // is exact: the fused form rounds once, like the pair loop's += or -=.
            const FloatVec d = hn::Sub(pixel[c][k], other[c]);
            const FloatVec sign = hn::Min(hn::Max(d, minus_one), one);
            sum[c][k] = hn::MulAdd(sign, w0, sum[c][k]);
          }
        } else {
          for (int c = 0; c < kChannels; ++c) {
            const FloatVec d = hn::Sub(pixel[c][k], other[c]);
            const FloatVec m = hn::Abs(d);
            const FloatVec level = LevelValues<kFormula>(m, factors + offset, inverse_slope);
            // m = 0 gives level 0 here; adding a zero of either sign changes no sum,
            // since sums never hold -0.
            const FloatVec v = hn::IfThenElse(hn::Gt(m, level_limit), w0, level);
            sum[c][k] = hn::Add(sum[c][k], hn::CopySignToAbs(v, d));
          }
        }
      }
    }
  }

  for (int c = 0; c < kChannels; ++c) {
    for (int k = 0; k < kVectors; ++k) {
      const auto has_weight = hn::Ne(weight_sum[k], hn::Zero(df));
      const FloatVec normalised = hn::IfThenElseZero(has_weight, hn::Div(sum[c][k], weight_sum[k]));
      hn::StoreU(normalised, df, staging.data() + k * lanes);
    }
    std::copy(staging.begin(), staging.begin() + row_count,
              pass.output.column(c, column) + first_row);
  }
  return true;
}

template <Shape kShape, LevelFormula kFormula>
bool SumBlockOfShape(const ExactPass& pass, const PixelBlock& block) {
  const int lanes = static_cast<int>(hn::Lanes(FloatTag()));
  int row = block.first_row;
  const int end = block.first_row + block.row_count;
  while (row < end) {
    // As many vectors as the remaining rows fill, so short columns waste few lanes.
    const int vectors = std::min(kMaxVectors, (end - row + lanes - 1) / lanes);
    const int rows = std::min(vectors * lanes, end - row);
    bool completed = false;
    switch (vectors) {
      case 1: completed = SumVectors<1, kShape, kFormula>(pass, block.column, row, rows); break;
      case 2: completed = SumVectors<2, kShape, kFormula>(pass, block.column, row, rows); break;
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX3
      case 3: completed = SumVectors<3, kShape, kFormula>(pass, block.column, row, rows); break;
      case 4: completed = SumVectors<4, kShape, kFormula>(pass, block.column, row, rows); break;
#endif
    }
    if (!completed) return false;
    row += rows;
  }
  return true;
}

bool SumBlockWholeNumbers(const ExactPass& pass, PixelBlock block) {
  if (pass.shape == Shape::Sign)
    return SumBlockOfShape<Shape::Sign, LevelFormula::Product>(pass, block);
  if (pass.level_formula == LevelFormula::Product)
    return SumBlockOfShape<Shape::Slope, LevelFormula::Product>(pass, block);
  return SumBlockOfShape<Shape::Slope, LevelFormula::Quotient>(pass, block);
}

const char* KernelTarget() { return hwy::TargetName(HWY_TARGET); }

}  // namespace HWY_NAMESPACE
}  // namespace orvex
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orvex {

HWY_EXPORT(SumBlockWholeNumbers);
HWY_EXPORT(KernelTarget);

bool SumBlockWholeNumbers(const ExactPass& pass, PixelBlock block) {
  return HWY_DYNAMIC_DISPATCH(SumBlockWholeNumbers)(pass, block);
}

const char* WholeNumberKernelTarget() { return HWY_DYNAMIC_DISPATCH(KernelTarget)(); }

}  // namespace orvex
#endif  // HWY_ONCE
