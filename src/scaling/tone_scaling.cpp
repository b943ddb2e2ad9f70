#include "scaling/tone_scaling.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <type_traits>
#include <vector>

#include "scaling/level_mapping.h"
#include "support/parallel_tasks.h"

namespace orvex {
namespace {

// The start values are 32-bit floats written in decimal, -3.4e38 and (deliberately tiny,
// not huge) 3.4e-38; their bit patterns pin them down.
const float kStartMaximum = std::bit_cast<float>(std::uint32_t{0xff7fc99e});
const float kStartMinimum = std::bit_cast<float>(std::uint32_t{0x01391d15});

// Working values are formed in extended precision and rounded to float when stored.
using Extended = long double;

}  // namespace

std::int32_t RoundOutputLevel(float t) {
  // Outside (-1, 256) the clamps decide alone; this also keeps NaN and huge levels away
  // from the integer conversion.
  if (!(t > -1.0f)) return 0;
  if (t >= 256.0f) return 255;
  std::int32_t n = static_cast<std::int32_t>(t);
  if (static_cast<Extended>(t) - n > 0.5L) ++n;
  if (n > 255) n = 255;
  if (n < 0) n = 0;
  return n;
}

namespace {

// Columns [first, last) of every band: a pass over a channel is split into bands of
// columns on `threads` threads. Extremes found band by band and combined in the bands'
// order are the extremes found column by column (the first of equal values wins either
// way), and every value is mapped on its own: the levels do not depend on the split.
struct Bands {
  int count;
  int width;
  int First(int band) const { return static_cast<int>(static_cast<long long>(width) * band / count); }
};

Bands BandsOf(int width, int threads) {
  constexpr int kLeastColumns = 64;
  return {std::max(1, std::min(ThreadsFor(threads), width / kLeastColumns)), width};
}

// Whether a stop has come: a band of a 200-megapixel plane takes seconds, so the work
// looks at it every column, and what it leaves is of no use.
bool Stopped(const CancellationToken* cancel) { return cancel && cancel->IsCancelled(); }

template <typename Work>
void ForEachBand(const Bands& bands, int threads, const Work& work) {
  static_cast<void>(RunTasks(
      bands.count, ThreadsFor(threads),
      [&](int band) {
        work(band, bands.First(band), bands.First(band + 1));
        return true;
      },
      [](int) {}));
}

// Every value of the columns to its level, band by band.
template <typename Level>
void MapColumns(const Plane<float>& plane, Plane<Level>& output, int height, const Bands& bands, int threads,
                const ChannelScale& scale, const CancellationToken* cancel) {
  const auto count = static_cast<std::size_t>(height);
  ForEachBand(bands, threads, [&](int, int first, int last) {
    std::vector<std::uint8_t> levels(std::is_same_v<Level, std::uint8_t> ? 0 : count);
    for (int x = first; x < last && !Stopped(cancel); ++x) {
      const std::span<const float> column(plane.column(x), count);
      if constexpr (std::is_same_v<Level, std::uint8_t>) {
        scale.MapColumn(column, output.column(x));
      } else {
        scale.MapColumn(column, levels.data());
        std::copy(levels.begin(), levels.end(), output.column(x));
      }
    }
  });
}

template <typename Level>
void ScalePlane(Scaling scaling, const Plane<float>& plane, float gray, Plane<Level>& output, int width, int height,
                int threads, const CancellationToken* cancel) {
  const Bands bands = BandsOf(width, threads);
  std::vector<Extremes> found(static_cast<std::size_t>(bands.count), ScalingStart());
  ForEachBand(bands, threads, [&](int band, int first, int last) {
    Extremes& extremes = found[static_cast<std::size_t>(band)];
    for (int x = first; x < last && !Stopped(cancel); ++x)
      extremes = CombineExtremes(extremes, ColumnExtremes({plane.column(x), static_cast<std::size_t>(height)}));
  });
  Extremes extremes = ScalingStart();
  for (const Extremes& band : found) extremes = CombineExtremes(extremes, band);
  MapColumns(plane, output, height, bands, threads, ChannelScale(scaling, extremes, gray), cancel);
}

}  // namespace

void ScaleLinear(const FloatPlaneSet& appearance, IntPlaneSet& output, int width, int height, int threads) {
  for (int c = 0; c < FloatPlaneSet::kChannels; ++c)
    ScalePlane(Scaling::Linear, appearance.channel(c), 0.0f, output.channel(c), width, height, threads, nullptr);
}

void ScaleWhitePointGrayWorld(const FloatPlaneSet& appearance, const MeanGray& mean_gray, IntPlaneSet& output,
                              int width, int height, int threads) {
  for (int c = 0; c < FloatPlaneSet::kChannels; ++c)
    ScalePlane(Scaling::WPGW, appearance.channel(c), mean_gray[c], output.channel(c), width, height, threads,
               nullptr);
}

void ScaleChannel(Scaling scaling, const Plane<float>& appearance, float mean_gray, Plane<std::uint8_t>& output,
                  int width, int height, int threads, const CancellationToken* cancel) {
  ScalePlane(scaling, appearance, mean_gray, output, width, height, threads, cancel);
}

Extremes ScalingStart() { return {kStartMaximum, kStartMinimum}; }

Extremes ColumnExtremes(std::span<const float> column) {
  return FindExtremes(column.data(), column.size(), ScalingStart());
}

Extremes CombineExtremes(Extremes earlier, Extremes later) {
  return {later.maximum > earlier.maximum ? later.maximum : earlier.maximum,
          later.minimum < earlier.minimum ? later.minimum : earlier.minimum};
}

// The two rules as written down: each value's level formed in extended precision and
// rounded to float. MapToLevels gives the same levels in double and asks these only for
// the rare values it cannot tell apart. Of extremes that differ only in the sign of a
// zero, both rules make the same levels.
ChannelScale::ChannelScale(Scaling scaling, Extremes extremes, float mean_gray) {
  const float maximum = extremes.maximum;
  if (scaling == Scaling::Linear) {
    const float minimum = extremes.minimum;
    const float mid = static_cast<float>((static_cast<Extended>(maximum) + minimum) * 0.5L);
    const Extended span = static_cast<Extended>(maximum) + std::fabs(minimum);
    const float k = span != 0 ? static_cast<float>(256.0L / span) : 0.0f;
    factor_ = k;
    centre_ = mid;
    exact_ = &LinearLevel;
    offset_ = 127.5 - static_cast<double>(mid) * k;
  } else {
    const float g =
        maximum != 0 ? static_cast<float>((255.0L - mean_gray) / static_cast<Extended>(maximum)) : 0.0f;
    factor_ = g;
    centre_ = mean_gray;
    exact_ = &WhitePointGrayWorldLevel;
    offset_ = mean_gray;
  }
}

void ChannelScale::MapColumn(std::span<const float> appearance, std::uint8_t* levels) const {
  MapToLevels(appearance.data(), appearance.size(), factor_, offset_, exact_, this, levels);
}

std::uint8_t ChannelScale::LinearLevel(float value, const void* rule) {
  const auto& r = *static_cast<const ChannelScale*>(rule);
  return static_cast<std::uint8_t>(
      RoundOutputLevel(static_cast<float>((static_cast<Extended>(value) - r.centre_) * r.factor_ + 127.5L)));
}

std::uint8_t ChannelScale::WhitePointGrayWorldLevel(float value, const void* rule) {
  const auto& r = *static_cast<const ChannelScale*>(rule);
  return static_cast<std::uint8_t>(
      RoundOutputLevel(static_cast<float>(static_cast<Extended>(value) * r.factor_ + r.centre_)));
}

}  // namespace orvex
