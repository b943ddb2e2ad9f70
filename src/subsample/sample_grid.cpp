/*
 * Copies one channel's block means and scaled levels into two arrays, column by column in the
 * order Index expects, and notes whether all of them are exact levels.
 */
#include "subsample/sample_grid.h"

namespace orvex {

SampleGrid::SampleGrid(const Plane<float>& block_means, const Plane<std::int32_t>& output,
                       int width, int height)
    : width_(width), height_(height) {
  const std::size_t cells = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  inputs_.reserve(cells);
  outputs_.reserve(cells);
  for (int x = 0; x < width; ++x) {
    const float* means = block_means.column(x);
    const std::int32_t* scaled = output.column(x);
    for (int y = 0; y < height; ++y) {
      const auto level = static_cast<float>(scaled[y]);
      // A single inexact value, such as a mean of 10.5, clears the flag for good.
      exact_levels_ = exact_levels_ && IsExactLevel(means[y]) && IsExactLevel(level);
      inputs_.push_back(means[y]);
      outputs_.push_back(level);
    }
  }
}

}  // namespace orvex
