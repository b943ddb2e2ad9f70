#include "appearance/grid_weight_sums.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "appearance/level_tables.h"
#include "support/index_size.h"
#include "support/parallel_tasks.h"

namespace orvex {

// A pixel (x, y) sees the offsets dx = -x .. W-1-x, dy = -y .. H-1-y. With Q(k, t) the
// sum of column k of the table over dy = 0 .. t, its column k contributes
// V(k) = Q(k, y) + Q(k, H-1-y) - w(k, 0), and its whole sum is P(x) + P(W-1-x) - V(0)
// with P the running sum of V over k. So every row y of the quarter needs the two
// partial column sums Q(., y) and Q(., H-1-y), which a walk down the rows keeps up to
// date one table row at a time; each band of rows starts from sums taken in a first pass
// over the columns.
GridWeightSums::GridWeightSums(const WeightSource& weights, int width, int height, int threads,
                               const CancellationToken* cancel)
    : width_(width),
      quarter_width_((width + 1) / 2),
      quarter_height_((height + 1) / 2),
      ring_sums_(Size(std::max(width, height)), 0.0),
      quarter_(Size(quarter_width_) * Size(quarter_height_)) {
  const int workers = ThreadsFor(threads);
  // A 200-megapixel picture's sums take seconds: a stop is looked at every column and row.
  const auto stopped = [cancel] { return cancel && cancel->IsCancelled(); };
  // A fixed number of bands, whatever the thread count, so that the sums come out the
  // same to the last bit on any machine.
  constexpr int kBands = 8;
  const int bands = std::min(quarter_height_, kBands);
  std::vector<int> band_start(Size(bands) + 1);
  for (int t = 0; t <= bands; ++t)
    band_start[Size(t)] = static_cast<int>(static_cast<long long>(quarter_height_) * t / bands);

  // First pass, by columns: the partial sums each band of rows starts from, and the sums
  // of the rings max(|dx|, |dy|) = r that the reach is chosen from, kept per band of
  // columns and added in order, again for the same bits on any machine.
  std::vector<std::vector<double>> top_start(Size(bands), std::vector<double>(Size(width)));
  std::vector<std::vector<double>> bottom_start(Size(bands), std::vector<double>(Size(width)));
  constexpr int kColumnBands = 16;
  const int column_bands = std::min(width, kColumnBands);
  std::vector<std::vector<double>> rings(Size(column_bands),
                                         std::vector<double>(ring_sums_.size(), 0.0));
  std::vector<std::vector<double>> prefixes(Size(workers), std::vector<double>(Size(height) + 1));
  std::vector<std::vector<float>> lines(Size(workers), std::vector<float>(Size(std::max(width, height))));
  std::vector<char> band_usable(Size(column_bands), 1);
  (void)RunTasks(
      column_bands, workers,
      [&](int band, int worker) {
        std::vector<double>& ring = rings[Size(band)];
        std::vector<double>& prefix = prefixes[Size(worker)];
        float* column = lines[Size(worker)].data();
        const int last =
            static_cast<int>(static_cast<long long>(width) * (band + 1) / column_bands);
        for (int dx = static_cast<int>(static_cast<long long>(width) * band / column_bands);
             dx < last; ++dx) {
          if (stopped()) return false;
          const double x_copies = dx > 0 ? 2.0 : 1.0;
          weights.Column(dx, 0, height, column);
          prefix[0] = 0.0;
          double inside = 0.0;  // the entries dy < dx, all on the ring r = dx
          for (int dy = 0; dy < height; ++dy) {
            const double w = column[dy];
            if (!(w >= 0.0 && std::isfinite(SaturatedResponse(static_cast<float>(w)))))
              band_usable[Size(band)] = 0;
            prefix[Size(dy) + 1] = prefix[Size(dy)] + w;
            const double copies = x_copies * (dy > 0 ? 2.0 : 1.0);
            if (dy < dx)
              inside += copies * w;
            else
              ring[Size(dy)] += copies * w;
          }
          ring[Size(dx)] += inside;
          for (int t = 0; t < bands; ++t) {
            top_start[Size(t)][Size(dx)] = prefix[Size(band_start[Size(t)])];
            bottom_start[Size(t)][Size(dx)] = prefix[Size(height - band_start[Size(t)])];
          }
        }
        return true;
      },
      [](int) {});
  if (stopped()) {
    complete_ = false;
    return;
  }
  for (const auto& ring : rings)
    for (std::size_t r = 0; r < ring.size(); ++r) ring_sums_[r] += ring[r];
  usable_ = std::all_of(band_usable.begin(), band_usable.end(), [](char u) { return u != 0; });

  // Second pass, by rows of the quarter, a band per task.
  std::vector<float> first_row(Size(width));
  weights.Row(0, 0, width, first_row.data());
  std::vector<double> band_smallest(Size(bands), std::numeric_limits<double>::infinity());
  (void)RunTasks(
      bands, workers,
      [&](int band, int) {
        std::vector<double> top = top_start[Size(band)];
        std::vector<double> bottom = bottom_start[Size(band)];
        std::vector<double> running(Size(width));
        std::vector<float> row(Size(width));
        std::vector<float> mirrored_row(Size(width));
        double smallest = std::numeric_limits<double>::infinity();
        const int first = band_start[Size(band)];
        for (int y = first; y < band_start[Size(band) + 1]; ++y) {
          if (stopped()) return false;
          weights.Row(y, 0, width, row.data());
          if (y > first) weights.Row(height - y, 0, width, mirrored_row.data());
          double sum = 0.0;
          for (int k = 0; k < width; ++k) {
            top[Size(k)] += static_cast<double>(row[Size(k)]);
            if (y > first) bottom[Size(k)] -= static_cast<double>(mirrored_row[Size(k)]);
            sum += top[Size(k)] + bottom[Size(k)] - static_cast<double>(first_row[Size(k)]);
            running[Size(k)] = sum;
          }
          const double v0 = running[0];
          for (int x = 0; x < quarter_width_; ++x) {
            const double s = running[Size(x)] + running[Size(width - 1 - x)] - v0;
            smallest = std::min(smallest, s);
            quarter_.data()[Size(x) * Size(quarter_height_) + Size(y)] =
                s > 0.0 ? static_cast<float>(1.0 / (255.0 * s)) : 0.0f;
          }
        }
        band_smallest[Size(band)] = smallest;
        return true;
      },
      [](int) {});
  complete_ = !stopped();
  smallest_sum_ = *std::min_element(band_smallest.begin(), band_smallest.end());
}

int GridWeightSums::ReachLeavingOut(double allowed) const {
  double left_out = 0.0;
  for (double r : ring_sums_) left_out += r;
  int reach = 0;
  for (; reach < static_cast<int>(ring_sums_.size()); ++reach) {
    left_out -= ring_sums_[Size(reach)];
    if (left_out <= allowed) break;
  }
  return std::min(reach, static_cast<int>(ring_sums_.size()) - 1);
}

std::size_t GridWeightSums::Bytes(int width, int height, int threads) {
  // The quarter, and while it is made: the start sums of the row bands, the ring sums of
  // the column bands, a column's running sums per worker and three rows per band task.
  const std::size_t longest = Size(std::max(width, height));
  return Size((width + 1) / 2) * Size((height + 1) / 2) * sizeof(float) +
         (2 * 8 * Size(width) + 17 * longest +
          Size(ThreadsFor(threads)) * (Size(height) + 1 + 3 * Size(width))) *
             sizeof(double) +
         (Size(width) + Size(ThreadsFor(threads)) * (longest + 2 * Size(width))) * sizeof(float);
}

}  // namespace orvex
