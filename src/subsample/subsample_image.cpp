#include "subsample/subsample_image.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "support/parallel_tasks.h"

namespace orvex {
namespace {

// Whole numbers up to 2^24 add exactly in 64-bit integers, and while a block's sum stays
// below 2^53 every partial sum is exact in double too, so the truncation after each
// addition changes nothing: the integer sum is the definition's sum.
constexpr float kWholeLimit = 16777216.0f;
constexpr std::int64_t kMostWholePixels = std::int64_t{1} << 29;

// The definition's sum: in double, truncated toward zero after every addition.
std::int64_t TruncatingSum(const FloatPlaneSet& source, int c, int x_begin, int x_end,
                           int y_begin, int y_end) {
  std::int64_t sum = 0;
  for (int x = x_begin; x < x_end; ++x) {
    const float* in = source.column(c, x);
    for (int y = y_begin; y < y_end; ++y)
      sum = static_cast<std::int64_t>(static_cast<double>(sum) + in[y]);
  }
  return sum;
}

// Calls block(x_begin, x_end, y_begin, y_end, bx, by) for every factor x factor block,
// column of blocks by column, each clipped to the image, until `cancel` is set. 64-bit
// block starts: b + f must not wrap for a factor near the int range, and the block's far
// edge is clipped up front so that a factor far larger than the picture costs no more
// than one pass over its pixels.
template <typename Block>
void ForEachBlock(int width, int height, int factor, const CancellationToken* cancel, const Block& block) {
  const std::int64_t f = factor;
  for (std::int64_t b = 0; b < width; b += f) {
    // A column of blocks is at most some tens of millions of values: milliseconds.
    if (cancel && cancel->IsCancelled()) return;
    const auto x_begin = static_cast<int>(b);
    const auto x_end = static_cast<int>(std::min<std::int64_t>(b + f, width));
    for (std::int64_t r = 0; r < height; r += f) {
      const auto y_begin = static_cast<int>(r);
      const auto y_end = static_cast<int>(std::min<std::int64_t>(r + f, height));
      block(x_begin, x_end, y_begin, y_end, static_cast<int>(b / f), static_cast<int>(r / f));
    }
  }
}

// One channel; the channels share nothing, so they can be averaged at the same time.
void SubsampleChannel(int c, const FloatPlaneSet& source, FloatPlaneSet& destination, int width,
                      int height, int factor, FloatPlaneSet& original, const CancellationToken* cancel) {
  ForEachBlock(width, height, factor, cancel, [&](int x_begin, int x_end, int y_begin, int y_end, int bx, int by) {
    const std::int64_t count = static_cast<std::int64_t>(x_end - x_begin) * (y_end - y_begin);
    std::int64_t sum = 0;
    bool whole = count <= kMostWholePixels;
    for (int x = x_begin; x < x_end; ++x) {
      const float* in = source.column(c, x);
      std::copy(in + y_begin, in + y_end, original.column(c, x) + y_begin);
      for (int y = y_begin; y < y_end; ++y) {
        const float v = in[y];
        const bool whole_level = std::fabs(v) <= kWholeLimit && v == std::trunc(v);
        whole = whole && whole_level;
        sum += static_cast<std::int64_t>(whole_level ? v : 0.0f);
      }
    }
    if (!whole) sum = TruncatingSum(source, c, x_begin, x_end, y_begin, y_end);
    destination.at(c, bx, by) = static_cast<float>(sum / count);
  });
}

// One channel of levels: whole numbers add exactly, so the integer sum is the
// definition's.
void SubsampleLevelChannel(int c, const LevelPlaneSet& source, FloatPlaneSet& destination, int width, int height,
                           int factor, const CancellationToken* cancel) {
  ForEachBlock(width, height, factor, cancel, [&](int x_begin, int x_end, int y_begin, int y_end, int bx, int by) {
    const std::int64_t count = static_cast<std::int64_t>(x_end - x_begin) * (y_end - y_begin);
    std::int64_t sum = 0;
    for (int x = x_begin; x < x_end; ++x) {
      const std::uint8_t* in = source.column(c, x);
      for (int y = y_begin; y < y_end; ++y) sum += in[y];
    }
    destination.at(c, bx, by) = static_cast<float>(sum / count);
  });
}

}  // namespace

void SubsampleLevels(const LevelPlaneSet& source, FloatPlaneSet& destination, int width, int height, int factor,
                     int threads, const CancellationToken* cancel) {
  const auto channel = [&](int c) {
    SubsampleLevelChannel(c, source, destination, width, height, factor, cancel);
    return true;
  };
  static_cast<void>(RunTasks(LevelPlaneSet::kChannels, ThreadsFor(threads), channel, [](int) {}));
}

void SubsampleImage(const FloatPlaneSet& source, FloatPlaneSet& destination, int width,
                    int height, int factor, FloatPlaneSet& original, int threads,
                    const CancellationToken* cancel) {
  const auto channel = [&](int c) {
    SubsampleChannel(c, source, destination, width, height, factor, original, cancel);
    return true;
  };
  static_cast<void>(RunTasks(FloatPlaneSet::kChannels, ThreadsFor(threads), channel, [](int) {}));
}

}  // namespace orvex
