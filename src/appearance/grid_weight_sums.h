#pragma once

#include <cstddef>
#include <vector>

#include "appearance/weight_source.h"
#include "support/cancellation.h"
#include "support/uninitialized_buffer.h"

namespace orvex {

// What a grid pass needs of the distance table besides the weights at the grid's
// spacing: every pixel's exact weight sum, kept as the factor 1 / (255 * sum) that
// normalises its appearance, and how far the weights must reach.
//
// A pixel's weight sum depends on its distances to the four edges only, so it is
// symmetric about the picture's centre lines: only the top-left quarter (rounded up) is
// stored, N / 4 floats where the spectral engine keeps two planes of doubles. The sums
// themselves are formed in double, from the table read once by columns and once by rows;
// the origin counts as 0 whatever the table holds there.
class GridWeightSums {
 public:
  // Reads the first width x height weights (both >= 1) on `threads` threads. With
  // `cancel`, stops between columns and rows once it is set: the sums are then of no use
  // (Complete is false).
  GridWeightSums(const WeightSource& weights, int width, int height, int threads,
                 const CancellationToken* cancel = nullptr);
  GridWeightSums(const DistanceTable& table, int width, int height, int threads)
      : GridWeightSums(WeightSource(table), width, height, threads) {}

  // The normalisers of column x, for rows 0 .. (height + 1) / 2 - 1; row y >= that is
  // row height - 1 - y of the same column.
  const float* QuarterColumn(int x) const {
    const int mirrored = x < quarter_width_ ? x : width_ - 1 - x;
    return quarter_.data() +
           static_cast<std::size_t>(mirrored) * static_cast<std::size_t>(quarter_height_);
  }
  int QuarterHeight() const { return quarter_height_; }

  // False when a stop ended the sums before they were whole.
  bool Complete() const { return complete_; }

  // The smallest weight sum of any pixel.
  double SmallestSum() const { return smallest_sum_; }

  // Whether every weight the pass may use is non-negative and has a finite saturated
  // response, as the grid's bounds assume (the weights, read anyway).
  bool Usable() const { return usable_; }

  // The smallest r such that the weights outside |dx| <= r, |dy| <= r (mirrored around
  // the origin, all four quadrants) sum to at most `allowed`.
  int ReachLeavingOut(double allowed) const;

  // The most the object and its making hold for a width x height picture on `threads`
  // threads, in bytes.
  static std::size_t Bytes(int width, int height, int threads);

 private:
  int width_;
  int quarter_width_;
  int quarter_height_;
  double smallest_sum_ = 0;
  bool usable_ = true;
  bool complete_ = true;
  std::vector<double> ring_sums_;  // by max(|dx|, |dy|), all four quadrants
  // Column-major, quarter_width_ x quarter_height_, every value written by the second
  // pass: not zero-filled first, a quarter of a gigabyte at 256 megapixels that no stop
  // would reach.
  UninitializedBuffer<float> quarter_;
};

}  // namespace orvex
