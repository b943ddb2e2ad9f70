/*
 * Works out how strongly a pixel's own block and two neighbours count at a given offset within a
 * block, and blends their mapped levels accordingly. PrepareOffsetBlend turns the distances into
 * inverse-distance weights, ExtendedBlend applies them in long double, and EqualLevelOutputs
 * tabulates the outcome where all three levels agree.
 */
#include "subsample/offset_blend.h"


namespace orvex {

float BlockDistance(Neighbour neighbour, std::int64_t ox, std::int64_t oy, std::int64_t factor) {
  const std::int64_t h = factor / 2;
  std::int64_t dx = h - ox;
  std::int64_t dy = h - oy;
  switch (neighbour) {
    case Neighbour::NextRow:
      // With factor 4 the centre is at 2 and the next one at 6, so offset 3 is 1 from its own and
      // 3 from the next.
      dy = factor + h - oy;
      break;
    case Neighbour::NextColumn:
      dx = factor + h - ox;
      break;
    case Neighbour::PreviousRow:
      dy = h + oy;
      break;
    case Neighbour::PreviousColumn:
      dx = h + ox;
      break;
    case Neighbour::Own:
      break;
  }
  return static_cast<float>(std::hypot(static_cast<double>(dx), static_cast<double>(dy)));
}

OffsetBlend PrepareOffsetBlend(const std::array<Neighbour, 3>& blocks, std::int64_t ox, std::int64_t oy,
                               std::int64_t factor) {
  OffsetBlend blend;
  for (int k = 0; k < 3; ++k) blend.distances[k] = BlockDistance(blocks[k], ox, oy, factor);
  blend.centre = blend.distances[0] == 0.0f;
  // Leaving here keeps the zero distance out of the divisions below.
  if (blend.centre) return blend;
  const auto& d = blend.distances;
  blend.inverse_distance_sum = (1.0L / d[0] + 1.0L / d[1]) + 1.0L / d[2];
  const double sum = (1.0 / d[0] + 1.0 / d[1]) + 1.0 / d[2];
  // Distances 1.41, 3.16 and 3.16 give weights of about 0.53, 0.24 and 0.24.
  for (int k = 0; k < 3; ++k) blend.weights[k] = 1.0 / d[k] / sum;
  return blend;
}

float ExtendedBlend(const std::array<float, 3>& mapped, const OffsetBlend& blend) {
  if (blend.centre) return mapped[0];
  using Extended = long double;
  const auto& d = blend.distances;
  // The sum is rounded to float before the division; regrouping the terms or dropping the cast can
  // change the result.
  const float weighted = static_cast<float>(
      (static_cast<Extended>(mapped[0]) / d[0] + static_cast<Extended>(mapped[1]) / d[1]) +
      static_cast<Extended>(mapped[2]) / d[2]);
  return static_cast<float>(weighted / blend.inverse_distance_sum);
}

EqualLevelOutputs::EqualLevelOutputs(std::int64_t factor, int width, int height)
    : columns_(std::min<std::int64_t>(factor, width)),
      rows_(std::min<std::int64_t>(factor, height)) {
  // Too many offsets leave the table empty, and At then returns null, which callers must expect.
  if (columns_ * rows_ > kMaxOffsets) return;
  const std::int64_t half = factor / 2;
  outputs_.resize(static_cast<std::size_t>(columns_ * rows_ * 256));
  std::int32_t* out = outputs_.data();
  for (std::int64_t ox = 0; ox < columns_; ++ox)
    for (std::int64_t oy = 0; oy < rows_; ++oy) {
      const OffsetBlend blend =
          PrepareOffsetBlend(QuadrantBlocks(ox, oy, half), ox, oy, factor);
      for (int level = 0; level < 256; ++level) {
        // Rounding can leave a blend of equal levels just below that level, and truncation then
        // lowers it by one, so the outcome is computed rather than assumed.
        const auto mapped = static_cast<float>(level);
        *out++ = OutputLevel(ExtendedBlend({mapped, mapped, mapped}, blend));
      }
    }
}

const std::int32_t* EqualLevelOutputs::At(std::int64_t ox, std::int64_t oy) const {
  if (outputs_.empty()) return nullptr;
  return outputs_.data() + (ox * rows_ + oy) * 256;
}

}  // namespace orvex
