/*
 * Hands one level's node columns to the padded convolution in chunks and writes the results back
 * over them, so the transforms never see the caller's layout.
 */
#include "appearance/grid_convolution.h"

#include <algorithm>
#include <cstddef>

namespace orvex {

bool GridConvolution::Convolve(float* nodes, Workspace& space,
                               const CancellationToken& cancel) const {
  const std::size_t height = static_cast<std::size_t>(geometry().height);
  // Node (x, y) sits at x * height + y: with height 100, column 3 starts at 300.
  const auto column = [&](int x) { return nodes + static_cast<std::size_t>(x) * height; };
  // A level holds few of a photograph's node columns: a chunk without any is not
  // transformed.
  const auto copy_in = [&](int first, int count, float* columns, std::size_t stride) {
    bool present = false;
    for (int i = 0; i < count; ++i) {
      const float* from = column(first + i);
      present |= std::any_of(from, from + height, [](float v) { return v != 0.0f; });
      // Zero columns are copied too, since one nonzero column gets the whole chunk transformed.
      std::copy_n(from, height, columns + static_cast<std::size_t>(i) * stride);
    }
    return present;
  };
  const auto copy_out = [&](int first, int count, const float* columns, std::size_t stride) {
    for (int i = 0; i < count; ++i)
      std::copy_n(columns + static_cast<std::size_t>(i) * stride, height, column(first + i));
  };
  return convolution_.Convolve(space, copy_in, copy_out, cancel);
}

}  // namespace orvex
