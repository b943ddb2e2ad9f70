// The distance weights of one line of offsets by their formula, compiled once per SIMD
// target and chosen at run time: a 12-megapixel grid pass reads 24 million weights, which
// the C library's pow would take most of a second to make.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "appearance/weight_source_simd.cpp"
#include <cmath>

#include "appearance/weight_source.h"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/contrib/math/math-inl.h"
#include "hwy/highway.h"

HWY_BEFORE_NAMESPACE();
namespace orvex {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

void FormulaWeightLine(float alfa, int fixed, int first, int count, float* out) {
  const hn::ScalableTag<double> d;
  const hn::Rebind<float, decltype(d)> df;
  const int lanes = static_cast<int>(hn::Lanes(d));
  // pow(base, t) as exp(t * ln(base)), both in double.
  const double log_base = std::log(kWeightBase);
  const auto fixed_squared = hn::Set(d, static_cast<double>(fixed) * static_cast<double>(fixed));
  const auto minus_alfa = hn::Set(d, -static_cast<double>(alfa));
  const auto to_exponent = hn::Set(d, log_base);
  const auto half = hn::Set(d, 0.5);
  // Beyond a short distance the Gaussian term is below 2^-60 of the exponential one (e^-42
  // is 2^-60.6), less than half a unit in the last place of the sum: adding it leaves the
  // double as it is, and it need not be computed. That is most of a large picture's
  // weights, and half their work.
  const auto negligible_ratio = hn::Set(d, -42.0);
  int i = 0;
  for (; i + lanes <= count; i += lanes) {
    const auto offsets = hn::Iota(d, static_cast<double>(first + i));
    // The distance is rounded to float, as the table's is.
    const auto distance = hn::PromoteTo(d, hn::DemoteTo(df, hn::Sqrt(hn::MulAdd(offsets, offsets, fixed_squared))));
    const auto t1 = hn::Mul(minus_alfa, distance);
    const auto t2 = hn::Mul(t1, distance);
    const auto exponential = hn::Mul(t1, to_exponent);
    const auto gaussian = hn::Mul(t2, to_exponent);
    const auto e1 = hn::Exp(d, exponential);
    const auto sum = hn::AllTrue(d, hn::Lt(hn::Sub(gaussian, exponential), negligible_ratio))
                         ? e1
                         : hn::Add(hn::Exp(d, gaussian), e1);
    hn::StoreU(hn::DemoteTo(df, hn::Mul(sum, half)), df, out + i);
  }
  for (; i < count; ++i) out[i] = DistanceWeight(first + i, fixed, alfa);
  if (fixed == 0 && first == 0 && count > 0) out[0] = 0.0f;
}

}  // namespace HWY_NAMESPACE
}  // namespace orvex
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orvex {

HWY_EXPORT(FormulaWeightLine);

void FormulaWeightLine(float alfa, int fixed, int first, int count, float* out) {
  HWY_DYNAMIC_DISPATCH(FormulaWeightLine)(alfa, fixed, first, count, out);
}

}  // namespace orvex
#endif  // HWY_ONCE
