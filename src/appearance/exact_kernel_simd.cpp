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

#include "appearance/exact_kernel.h"
#include "hwy/highway.h"

HWY_BEFORE_NAMESPACE();
namespace orvex {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using FloatTag = hn::ScalableTag<float>;
using FloatVec = hn::Vec<FloatTag>;

// Blocks of kVectors vectors share each partner's loads and broadcasts. Two suit the Sign
// loop where 32 vector registers hold two blocks of sums and pixel values; the Slope loop
// holds each pixel value in double as well, and one block of it already keeps the
// floating-point units busy. (Measured on AVX-512; more blocks were no faster.)
template <Shape kShape>
constexpr int VectorsFor() {
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX3
  return kShape == Shape::Sign ? 2 : 1;
#else
  return 1;
#endif
}
static_assert(VectorsFor<Shape::Sign>() * HWY_LANES(float) <= kExactBlockRows,
              "the mirrored weights are padded for kExactBlockRows rows past the last row");

// The largest level the saturation test compares with: every difference is at most 2^24,
// and 2^24 is exact in float, so capping L there changes no comparison.
float LevelLimit(std::int64_t level_count) {
  return static_cast<float>(std::min<std::int64_t>(level_count, std::int64_t{1} << 24));
}

// A float vector as doubles: its two halves, or its one lane on single-lane targets.
#if HWY_TARGET == HWY_SCALAR
using DoubleTag = hn::Rebind<double, FloatTag>;
inline constexpr int kDoubleParts = 1;
#else
using DoubleTag = hn::Repartition<double, FloatTag>;
inline constexpr int kDoubleParts = 2;
#endif
using DoubleVec = hn::Vec<DoubleTag>;

struct DoubleParts {
  DoubleVec part[kDoubleParts];
};

HWY_INLINE DoubleParts Promote(FloatVec v) {
  const DoubleTag dd;
#if HWY_TARGET == HWY_SCALAR
  return {{hn::PromoteTo(dd, v)}};
#else
  const hn::Half<FloatTag> dh;
  return {{hn::PromoteTo(dd, hn::LowerHalf(dh, v)), hn::PromoteTo(dd, hn::UpperHalf(dh, v))}};
#endif
}

HWY_INLINE FloatVec Demote(const DoubleParts& v) {
  const FloatTag df;
#if HWY_TARGET == HWY_SCALAR
  return hn::DemoteTo(df, v.part[0]);
#else
  const hn::Half<FloatTag> dh;
  return hn::Combine(df, hn::DemoteTo(dh, v.part[1]), hn::DemoteTo(dh, v.part[0]));
#endif
}

constexpr int kChannels = FloatPlaneSet::kChannels;

// The block's own pixels, in float and, for Slope, in double.
template <int kVectors>
struct BlockPixels {
  FloatVec value[kChannels][kVectors];
  DoubleParts value_double[kChannels][kVectors];
};

// Passed and returned by value so that the compiler keeps them in registers.
template <int kVectors>
struct BlockSums {
  FloatVec sum[kChannels][kVectors];
  FloatVec weight_sum[kVectors];
};

struct PartnerColumn {
  const float* value[kChannels];
  const double* value_double[kChannels];  // Slope only
  const float* saturated;  // mirrored, at j = first row of the block
  const double* factors;   // mirrored, at j = first row of the block; Slope only
  int height;
};

// Adds the contributions of one partner column, row by row, to every lane's sums.
template <int kVectors, Shape kShape, LevelFormula kFormula>
HWY_INLINE BlockSums<kVectors> AddPartnerColumn(BlockSums<kVectors> s, const BlockPixels<kVectors>& p,
                                                const PartnerColumn& partner, FloatVec level_limit,
                                                DoubleVec inverse_slope) {
  const FloatTag df;
  const DoubleTag dd;
  const int lanes = static_cast<int>(hn::Lanes(df));
  const int double_lanes = static_cast<int>(hn::Lanes(dd));
  const FloatVec one = hn::Set(df, 1.0f);
  const FloatVec minus_one = hn::Set(df, -1.0f);
  for (int yq = 0; yq < partner.height; ++yq) {
    FloatVec other[kChannels];
    for (int c = 0; c < kChannels; ++c) other[c] = hn::Set(df, partner.value[c][yq]);
    for (int k = 0; k < kVectors; ++k) {
      // Entry j = yp - yq of the mirrored column, for the lanes' rows yp.
      const int offset = k * lanes - yq;
      const FloatVec w0 = hn::LoadU(df, partner.saturated + offset);
      s.weight_sum[k] = hn::Add(s.weight_sum[k], w0);
      if constexpr (kShape == Shape::Sign) {
        for (int c = 0; c < kChannels; ++c) {
          // The difference is a whole number, so the clamp is its sign, and sign * w0
          // is exact: the fused form rounds once, like the pair loop's += or -=.
          const FloatVec d = hn::Sub(p.value[c][k], other[c]);
          const FloatVec sign = hn::Min(hn::Max(d, minus_one), one);
          s.sum[c][k] = hn::MulAdd(sign, w0, s.sum[c][k]);
        }
      } else {
        DoubleVec factor[kDoubleParts];
        for (int h = 0; h < kDoubleParts; ++h)
          factor[h] = hn::LoadU(dd, partner.factors + offset + h * double_lanes);
        for (int c = 0; c < kChannels; ++c) {
          // The level value with the difference's sign: rounding is symmetric, so
          // float(d * f) is -float(|d| * f) for d < 0. Whole numbers up to 2^23 make d
          // exact in double as in float.
          const DoubleVec other_double = hn::Set(dd, partner.value_double[c][yq]);
          DoubleParts level;
          for (int h = 0; h < kDoubleParts; ++h) {
            level.part[h] = hn::Mul(hn::Sub(p.value_double[c][k].part[h], other_double), factor[h]);
            if constexpr (kFormula == LevelFormula::Quotient)
              level.part[h] = hn::Div(level.part[h], inverse_slope);
          }
          const FloatVec d = hn::Sub(p.value[c][k], other[c]);
          const auto saturated_level = hn::Gt(hn::Abs(d), level_limit);
          // A difference of 0 gives a level of 0 here; adding a zero of either sign
          // changes no sum, since sums never hold -0.
          const FloatVec v = hn::IfThenElse(saturated_level, hn::CopySignToAbs(w0, d), Demote(level));
          s.sum[c][k] = hn::Add(s.sum[c][k], v);
        }
      }
    }
  }
  return s;
}

template <int kVectors, Shape kShape, LevelFormula kFormula>
bool SumVectors(const ExactPass& pass, int column, int first_row, int row_count) {
  const FloatTag df;
  const DoubleTag dd;
  const int lanes = static_cast<int>(hn::Lanes(df));

  // Lanes past the image's last row work on zeros and are never stored.
  float staging[kExactBlockRows] = {};
  const auto load_column = [&](const float* source) {
    std::copy(source + first_row, source + first_row + row_count, staging);
  };
  BlockPixels<kVectors> pixels;
  BlockSums<kVectors> sums;
  for (int c = 0; c < kChannels; ++c) {
    load_column(pass.input.column(c, column));
    for (int k = 0; k < kVectors; ++k) {
      pixels.value[c][k] = hn::LoadU(df, staging + k * lanes);
      if constexpr (kShape == Shape::Slope) pixels.value_double[c][k] = Promote(pixels.value[c][k]);
    }
    load_column(pass.output.column(c, column));
    for (int k = 0; k < kVectors; ++k) sums.sum[c][k] = hn::LoadU(df, staging + k * lanes);
  }
  for (int k = 0; k < kVectors; ++k) sums.weight_sum[k] = hn::Zero(df);

  const FloatVec level_limit = hn::Set(df, LevelLimit(pass.level_count));
  const DoubleVec inverse_slope = hn::Set(dd, static_cast<double>(pass.inverse_slope));
  for (int partner_column = 0; partner_column < pass.width; ++partner_column) {
    if (pass.cancel.IsCancelled()) return false;
    const int dx = std::abs(partner_column - column);
    PartnerColumn partner{};
    for (int c = 0; c < kChannels; ++c) {
      partner.value[c] = pass.input.column(c, partner_column);
      if constexpr (kShape == Shape::Slope) partner.value_double[c] = pass.input_as_double->column(c, partner_column);
    }
    partner.saturated = pass.weights.saturated(dx) + first_row;
    if constexpr (kShape == Shape::Slope) partner.factors = pass.weights.level_factors(dx) + first_row;
    partner.height = pass.height;
    sums = AddPartnerColumn<kVectors, kShape, kFormula>(sums, pixels, partner, level_limit, inverse_slope);
  }

  for (int c = 0; c < kChannels; ++c) {
    for (int k = 0; k < kVectors; ++k) {
      const auto has_weight = hn::Ne(sums.weight_sum[k], hn::Zero(df));
      const FloatVec normalised =
          hn::IfThenElseZero(has_weight, hn::Div(sums.sum[c][k], sums.weight_sum[k]));
      hn::StoreU(normalised, df, staging + k * lanes);
    }
    std::copy(staging, staging + row_count,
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
    const int vectors = std::min(VectorsFor<kShape>(), (end - row + lanes - 1) / lanes);
    const int rows = std::min(vectors * lanes, end - row);
    bool completed = false;
    if constexpr (VectorsFor<kShape>() == 2) {
      completed = vectors == 2 ? SumVectors<2, kShape, kFormula>(pass, block.column, row, rows)
                               : SumVectors<1, kShape, kFormula>(pass, block.column, row, rows);
    } else {
      completed = SumVectors<1, kShape, kFormula>(pass, block.column, row, rows);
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
