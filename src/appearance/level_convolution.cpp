/*
 * Adds one level's share to the per-pixel sums: marks the pixels at that level with 1, convolves
 * the marks with the weights and scales each result by a response. The convolution calls back for
 * its input columns and again with its results, so no whole indicator image is built here.
 * Existing sums are kept, so levels can be added one after another.
 */
#include "appearance/level_convolution.h"

#include <algorithm>

namespace orvex {

template <typename Real>
bool LevelConvolution<Real>::Accumulate(const std::uint8_t* levels, int level,
                                        const double* response, Workspace& space, double* sums,
                                        const CancellationToken& cancel) const {
  const int height = geometry().height;
  const auto column_offset = [height](int x) {
    return static_cast<std::size_t>(x) * static_cast<std::size_t>(height);
  };
  // Returns whether the columns hold a 1; without one their spectrum is zero and needs no
  // transform.
  const auto indicator = [&](int first, int count, Real* columns, std::size_t stride) {
    bool present = false;
    for (int i = 0; i < count; ++i) {
      const std::uint8_t* column_levels = levels + column_offset(first + i);
      Real* column = columns + static_cast<std::size_t>(i) * stride;
      for (int y = 0; y < height; ++y) {
        const bool at_level = column_levels[y] == level;
        column[y] = at_level ? Real{1} : Real{0};
        present |= at_level;
      }
    }
    return present;
  };
  const auto accumulate = [&](int first, int count, const Real* columns, std::size_t stride) {
    for (int i = 0; i < count; ++i) {
      const Real* column = columns + static_cast<std::size_t>(i) * stride;
      const std::uint8_t* column_levels = levels + column_offset(first + i);
      double* column_sums = sums + column_offset(first + i);
      // The response is that of the pixel receiving the sum, not of `level`.
      for (int y = 0; y < height; ++y)
        column_sums[y] += response[column_levels[y]] * static_cast<double>(column[y]);
    }
  };
  return convolution_.Convolve(space, indicator, accumulate, cancel);
}

template class LevelConvolution<float>;
template class LevelConvolution<double>;

}  // namespace orvex
