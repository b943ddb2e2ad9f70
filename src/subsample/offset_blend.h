#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "subsample/block_neighbours.h"

namespace orvex {

// Everything the blend of a pixel needs that depends only on its offsets (ox, oy) in its
// block, computed once per offset: the distances to the three block centres, as the
// definition rounds them, and two forms of their inverse weights.
struct OffsetBlend {
  bool centre = false;  // the own block's distance is 0: its mapped level alone
  std::array<float, 3> distances{};
  // (1/D0 + 1/D1) + 1/D2 in extended precision, the divisor of the definition.
  long double inverse_distance_sum = 0;
  // (1/Dk) / sum(1/Dj) in double, for the estimate.
  std::array<double, 3> weights{};
  // The output level when all three mapped levels are the whole number n, at index n
  // (0..255); null when not tabulated.
  const std::int32_t* equal_level_outputs = nullptr;
};

// Distance from a pixel at offsets (ox, oy) of its block to the centre of its block's
// `neighbour`, hypot of the whole-number offsets
// rounded to float. A following block's centre lies at f + h, a preceding block's at -h
// even for odd factors, where its middle pixel is one further away.
float BlockDistance(Neighbour neighbour, std::int64_t ox, std::int64_t oy, std::int64_t factor);

// The blend of a pixel at (ox, oy) whose three blocks, in blending order, are `blocks`.
OffsetBlend PrepareOffsetBlend(const std::array<Neighbour, 3>& blocks, std::int64_t ox, std::int64_t oy,
                               std::int64_t factor);

// The definition's blend of three mapped levels, every step in extended precision: the
// weighted sum rounded to float, then divided and rounded again. The last rounding step
// matters: three mapped levels of 123 at equal distances blend to just below 123.
float ExtendedBlend(const std::array<float, 3>& mapped, const OffsetBlend& blend);

// For every offset of a block, the output levels of OffsetBlend::equal_level_outputs.
// Blends of three equal whole numbers land on a whole number, so the estimate cannot
// settle them; they are common (a pixel at its own block's mean maps to that cell's
// level through all three curves), and each offset has only 256 of them. Empty when a
// block has more than kMaxOffsets offsets, where they are left to the extended path.
class EqualLevelOutputs {
 public:
  static constexpr std::int64_t kMaxOffsets = 4096;

  EqualLevelOutputs(std::int64_t factor, int width, int height);

  // The 256 levels of offset (ox, oy), those of the following row offsets after them;
  // null when not tabulated.
  const std::int32_t* At(std::int64_t ox, std::int64_t oy) const;

 private:
  std::int64_t columns_ = 0;
  std::int64_t rows_ = 0;
  std::vector<std::int32_t> outputs_;
};

// A blended value clamped to 0..255 and truncated: 255 from 255 up, 0 below 1 (NaN
// included), otherwise the whole part. Non-decreasing, so two values that give the same
// level give it to everything between them.
template <typename Real>
std::int32_t OutputLevel(Real blended) {
  if (blended >= Real{255}) return 255;
  if (!(blended >= Real{1})) return 0;
  return static_cast<std::int32_t>(blended);
}

// The output level of a blend that the estimate leaves open.
inline std::int32_t UnsettledOutputLevel(const std::array<float, 3>& mapped,
                                         const OffsetBlend& blend) {
  if (blend.equal_level_outputs && mapped[0] == mapped[1] && mapped[0] == mapped[2] &&
      mapped[0] >= 0.0f && mapped[0] <= 255.0f && mapped[0] == std::trunc(mapped[0]))
    return blend.equal_level_outputs[static_cast<int>(mapped[0])];
  return OutputLevel(ExtendedBlend(mapped, blend));
}

// The blend is estimated in double; the two float roundings of the definition move its
// value by at most 2^-23 of the largest mapped level, and the estimate is far closer than
// that, so when the output level is the same this much of that largest level either side
// of the estimate, it is the definition's level.
inline constexpr double kMarginScale = 0x1p-21;

// The rebuilt output level of a pixel from its three mapped levels, bit for bit that of
// ExtendedBlend. Only blends that land within the margin of a whole number (three equal
// whole-number mapped levels, for one) are left open.
inline std::int32_t BlendedOutputLevel(const std::array<float, 3>& mapped,
                                       const OffsetBlend& blend) {
  if (blend.centre) return OutputLevel(mapped[0]);
  const double estimate =
      mapped[0] * blend.weights[0] + mapped[1] * blend.weights[1] + mapped[2] * blend.weights[2];
  const double largest = std::max({std::fabs(static_cast<double>(mapped[0])),
                                   std::fabs(static_cast<double>(mapped[1])),
                                   std::fabs(static_cast<double>(mapped[2]))});
  const double margin = largest * kMarginScale;
  const std::int32_t level = OutputLevel(estimate - margin);
  if (level == OutputLevel(estimate + margin)) [[likely]]
    return level;
  return UnsettledOutputLevel(mapped, blend);
}

}  // namespace orvex
