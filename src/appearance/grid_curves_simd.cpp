// The response curves of a column of nodes, compiled once per SIMD target and chosen at
// run time: the lanes hold neighbouring node rows, which share every level's runs.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "appearance/grid_curves_simd.cpp"
#include <algorithm>

#include "appearance/grid_curves.h"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"

HWY_BEFORE_NAMESPACE();
namespace orvex {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

void ComputeCurveColumn(const CurveRuns& runs, const float* counts, std::size_t count_stride,
                        int rows, float* curves, std::size_t curve_stride, double* scratch) {
  const hn::ScalableTag<double> d;
  const hn::Rebind<float, decltype(d)> df;
  const int lanes = static_cast<int>(hn::Lanes(d));
  constexpr int kBlock = ResponseCurves::kRowsPerBlock;
  constexpr std::size_t kStride = static_cast<std::size_t>(kBlock);
  const int n = runs.count;
  // count_sum[k * kBlock + r] and moment_sum[...]: the sums of count(l) and l * count(l)
  // over the slots below k, for row r of the block.
  double* count_sum = scratch;
  double* moment_sum = scratch + (static_cast<std::size_t>(n) + 1) * kStride;
  for (int first = 0; first < rows; first += kBlock) {
    const int block = std::min(kBlock, rows - first);
    const int vector_rows = block / lanes * lanes;  // the rest one row at a time
    std::fill_n(count_sum, block, 0.0);
    std::fill_n(moment_sum, block, 0.0);
    for (int s = 0; s < n; ++s) {
      const float* c =
          counts + static_cast<std::size_t>(s) * count_stride + static_cast<std::size_t>(first);
      const double level = runs.levels[s];
      const double* cs = count_sum + static_cast<std::size_t>(s) * kStride;
      const double* ms = moment_sum + static_cast<std::size_t>(s) * kStride;
      double* cs_next = count_sum + static_cast<std::size_t>(s + 1) * kStride;
      double* ms_next = moment_sum + static_cast<std::size_t>(s + 1) * kStride;
      const auto level_vector = hn::Set(d, level);
      for (int r = 0; r < vector_rows; r += lanes) {
        const auto v = hn::PromoteTo(d, hn::LoadU(df, c + r));
        hn::StoreU(hn::Add(hn::LoadU(d, cs + r), v), d, cs_next + r);
        hn::StoreU(hn::MulAdd(level_vector, v, hn::LoadU(d, ms + r)), d, ms_next + r);
      }
      for (int r = vector_rows; r < block; ++r) {
        const double v = static_cast<double>(c[r]);
        cs_next[r] = cs[r] + v;
        ms_next[r] = ms[r] + level * v;
      }
    }
    // Every count of the block's rows is in the running sums by now: the curves may
    // take the counts' place.
    const double* total = count_sum + static_cast<std::size_t>(n) * kStride;
    for (int s = 0; s < n; ++s) {
      const std::size_t lo = static_cast<std::size_t>(runs.below[s]) * kStride;
      const std::size_t hi = static_cast<std::size_t>(runs.above[s]) * kStride;
      const std::size_t at = static_cast<std::size_t>(s) * kStride;
      const std::size_t after = at + kStride;
      const double a = runs.levels[s];
      float* out = curves + static_cast<std::size_t>(s) * curve_stride + static_cast<std::size_t>(first);
      // Saturated partners: +255 below the linear run, -255 above it; partners a - L ..
      // a - 1 respond (a - l) / x, partners a + 1 .. a + L -(l - a) / x.
      const auto saturated = [&](auto load, int r) {
        return (load(count_sum + lo + r) - (load(total + r) - load(count_sum + hi + r)));
      };
      const auto linear = [&](auto load, auto times_a, int r) {
        const auto lower = times_a(load(count_sum + at + r) - load(count_sum + lo + r)) -
                           (load(moment_sum + at + r) - load(moment_sum + lo + r));
        const auto upper = (load(moment_sum + hi + r) - load(moment_sum + after + r)) -
                           times_a(load(count_sum + hi + r) - load(count_sum + after + r));
        return lower - upper;
      };
      const auto vector_load = [&](const double* p) { return hn::LoadU(d, p); };
      const auto scalar_load = [](const double* p) { return *p; };
      const auto vector_a = hn::Set(d, a);
      const auto vector_times_a = [&](auto v) { return hn::Mul(vector_a, v); };
      const auto scalar_times_a = [a](double v) { return a * v; };
      const auto full = hn::Set(d, 255.0);
      const auto per_level = hn::Set(d, runs.per_level);
      for (int r = 0; r < vector_rows; r += lanes) {
        auto sum = hn::Mul(full, saturated(vector_load, r));
        if (runs.slope) sum = hn::MulAdd(linear(vector_load, vector_times_a, r), per_level, sum);
        hn::StoreU(hn::DemoteTo(df, sum), df, out + r);
      }
      for (int r = vector_rows; r < block; ++r) {
        double sum = 255.0 * saturated(scalar_load, r);
        if (runs.slope) sum += linear(scalar_load, scalar_times_a, r) * runs.per_level;
        out[r] = static_cast<float>(sum);
      }
    }
  }
}

}  // namespace HWY_NAMESPACE
}  // namespace orvex
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orvex {

HWY_EXPORT(ComputeCurveColumn);

void ComputeCurveColumn(const CurveRuns& runs, const float* counts, std::size_t count_stride,
                        int rows, float* curves, std::size_t curve_stride, double* scratch) {
  HWY_DYNAMIC_DISPATCH(ComputeCurveColumn)(runs, counts, count_stride, rows, curves, curve_stride, scratch);
}

}  // namespace orvex
#endif  // HWY_ONCE
