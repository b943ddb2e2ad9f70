/*
 * Builds the cumulative sums of the distance weights once, then answers each box sum from a few
 * lookups. Both the weight sum of every pixel and the search for the kernel's reach go through the
 * same mirrored box query, so neither walks the weights again.
 */
#include "appearance/weight_sums.h"

#include <algorithm>

namespace orvex {

WeightPrefixSums::WeightPrefixSums(const DistanceTable& weights, int width, int height)
    : height_(height),
      cumulative_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
  for (int dx = 0; dx < width; ++dx) {
    const float* column = weights.column(dx);
    double* out = cumulative_.data() + static_cast<std::size_t>(dx) * static_cast<std::size_t>(height);
    const double* before = dx > 0 ? out - height : nullptr;
    double running = 0;
    for (int dy = 0; dy < height; ++dy) {
      running += (dx == 0 && dy == 0) ? 0.0 : static_cast<double>(column[dy]);
      // The running sum covers this column down to dy; adding the previous column's entry gives
      // the whole rectangle from the origin to (dx, dy).
      out[dy] = running + (before ? before[dy] : 0.0);
    }
  }
}

double WeightPrefixSums::MirroredBoxSum(int left, int right, int up, int down) const {
  // Along one axis, the sum over -a .. b of f(|d|) is F(a) + F(b) - f(0) with F the
  // cumulative sum; applied to both axes in turn.
  const auto rows = [&](int dx_bound) { return At(dx_bound, up) + At(dx_bound, down) - At(dx_bound, 0); };
  // With w(1, 0) = 1 and bounds left = right = 1, up = down = 0, this is 1 + 1 - 0 = 2: the two
  // horizontal neighbours.
  return rows(left) + rows(right) - rows(0);
}

std::vector<double> PixelWeightSums(const WeightPrefixSums& sums, int width, int height) {
  std::vector<double> result(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int x = 0; x < width; ++x)
    for (int y = 0; y < height; ++y)
      result[static_cast<std::size_t>(x) * static_cast<std::size_t>(height) + static_cast<std::size_t>(y)] =
          sums.MirroredBoxSum(x, width - 1 - x, y, height - 1 - y);
  return result;
}

KernelReach ChooseKernelReach(const WeightPrefixSums& sums, int width, int height,
                              double smallest_weight_sum, double response_ratio, double tolerance) {
  const double total = sums.MirroredBoxSum(width - 1, width - 1, height - 1, height - 1);
  // The condition left_out * response_ratio / smallest_weight_sum <= tolerance, solved for
  // left_out.
  const double allowed = tolerance * smallest_weight_sum / response_ratio;
  const auto reach_for = [&](int r) { return KernelReach{std::min(r, width - 1), std::min(r, height - 1)}; };
  const auto left_out = [&](int r) {
    const KernelReach k = reach_for(r);
    return total - sums.MirroredBoxSum(k.x, k.x, k.y, k.y);
  };
  // What is left out shrinks as the reach grows: the smallest sufficient reach by bisection.
  int lo = 0;
  int hi = std::max(width, height) - 1;
  // At the initial hi the box is the whole range and nothing is left out, so for a non-negative
  // bound hi stays a sufficient reach throughout, while everything below lo is insufficient.
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (left_out(mid) <= allowed) hi = mid;
    else lo = mid + 1;
  }
  return reach_for(lo);
}

}  // namespace orvex
