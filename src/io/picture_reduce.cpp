#include "io/picture_reduce.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "support/parallel_tasks.h"

namespace orvex {

int ReductionFactor(int width, int height, int max_width, int max_height) {
  const auto needed = [](int size, int bound) {
    bound = std::max(bound, 1);
    return std::max(1, (size + bound - 1) / bound);
  };
  return std::max(needed(width, max_width), needed(height, max_height));
}

Picture ReducePicture(const Picture& picture, int factor) {
  factor = std::max(factor, 1);
  const int width = (picture.width() + factor - 1) / factor;
  const int height = (picture.height() + factor - 1) / factor;
  Picture reduced(width, height);
  // One output row's channel sums, added up over the source rows of its blocks.
  std::vector<std::uint32_t> sums(static_cast<std::size_t>(width) * 3);
  for (int out_y = 0; out_y < height; ++out_y) {
    std::fill(sums.begin(), sums.end(), 0);
    const int first_row = out_y * factor;
    const int rows = std::min(factor, picture.height() - first_row);
    for (int y = first_row; y < first_row + rows; ++y) {
      const std::uint8_t* in = picture.row(y);
      std::uint32_t* sum = sums.data();
      for (int first = 0; first < picture.width(); first += factor, sum += 3) {
        const int last = std::min(first + factor, picture.width());
        for (int x = first; x < last; ++x) {
          sum[0] += in[3 * x];
          sum[1] += in[3 * x + 1];
          sum[2] += in[3 * x + 2];
        }
      }
    }
    std::uint8_t* out = reduced.row(out_y);
    for (int out_x = 0; out_x < width; ++out_x) {
      const int columns = std::min(factor, picture.width() - out_x * factor);
      const std::uint32_t count = static_cast<std::uint32_t>(columns * rows);
      const std::uint32_t* sum = &sums[static_cast<std::size_t>(out_x) * 3];
      for (int c = 0; c < 3; ++c) out[3 * out_x + c] = static_cast<std::uint8_t>((sum[c] + count / 2) / count);
    }
  }
  return reduced;
}

namespace {

// (sum + count / 2) / count, for a block's sum of levels (at most 255 * count): a
// multiplication by the reciprocal, within one of the quotient, then made exact, where a
// division per pixel took as long as the additions of a block.
std::uint8_t RoundedMean(std::uint32_t sum, std::uint32_t count, double reciprocal) {
  const std::uint32_t numerator = sum + count / 2;
  auto quotient = static_cast<std::uint32_t>(static_cast<double>(numerator) * reciprocal);
  if (quotient * count > numerator) --quotient;
  else if ((quotient + 1) * count <= numerator) ++quotient;
  return static_cast<std::uint8_t>(quotient);
}

}  // namespace

void ReduceChannel(const Plane<std::uint8_t>& plane, int factor, int channel, Picture& reduced, int threads) {
  factor = std::max(factor, 1);
  const int width = plane.width();
  const int height = plane.height();
  // Output columns in tasks of a few: each adds up its source columns row by row (which
  // vectorises), then writes its columns' means row by row. The plane holds columns and
  // the picture rows: written a column at a time, every value would land on a cache line
  // of its own.
  constexpr int kColumnsPerTask = 16;
  const int tasks = (reduced.width() + kColumnsPerTask - 1) / kColumnsPerTask;
  static_cast<void>(RunTasks(
      tasks, ThreadsFor(threads),
      [&](int task) {
        const int first_out_x = task * kColumnsPerTask;
        const int out_columns = std::min(reduced.width(), first_out_x + kColumnsPerTask) - first_out_x;
        // Column i's row sums at i * height.
        std::vector<std::uint32_t> rows(static_cast<std::size_t>(out_columns) * static_cast<std::size_t>(height), 0);
        std::vector<int> columns(static_cast<std::size_t>(out_columns));  // of the picture in each block
        std::vector<double> whole_reciprocals(static_cast<std::size_t>(out_columns));  // of a block of whole rows
        for (int i = 0; i < out_columns; ++i) {
          std::uint32_t* sums = rows.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(height);
          const int first_column = (first_out_x + i) * factor;
          columns[static_cast<std::size_t>(i)] = std::min(factor, width - first_column);
          whole_reciprocals[static_cast<std::size_t>(i)] = 1.0 / (columns[static_cast<std::size_t>(i)] * factor);
          for (int x = first_column; x < first_column + columns[static_cast<std::size_t>(i)]; ++x) {
            const std::uint8_t* in = plane.column(x);
            for (int y = 0; y < height; ++y) sums[y] += in[y];
          }
        }
        if (factor == 1) {
          for (int y = 0; y < height; ++y) {
            std::uint8_t* out = reduced.row(y) + 3 * first_out_x + channel;
            for (int i = 0; i < out_columns; ++i)
              out[3 * i] = static_cast<std::uint8_t>(rows[static_cast<std::size_t>(i) * static_cast<std::size_t>(height) +
                                                          static_cast<std::size_t>(y)]);
          }
          return true;
        }
        for (int out_y = 0, y = 0; out_y < reduced.height(); ++out_y) {
          const int end = std::min(height, y + factor);
          std::uint8_t* out = reduced.row(out_y) + 3 * first_out_x + channel;
          for (int i = 0; i < out_columns; ++i) {
            const std::uint32_t* sums = rows.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(height);
            const auto count = static_cast<std::uint32_t>(columns[static_cast<std::size_t>(i)] * (end - y));
            std::uint32_t sum = 0;
            for (int row = y; row < end; ++row) sum += sums[row];
            out[3 * i] = RoundedMean(sum, count, end - y == factor ? whole_reciprocals[static_cast<std::size_t>(i)]
                                                                  : 1.0 / count);
          }
          y = end;
        }
        return true;
      },
      [](int) {}));
}

}  // namespace orvex
