#pragma once

#include <cstdint>
#include <vector>

#include "planes/plane_set.h"

namespace orvex {

// Whole numbers up to this magnitude keep every step of the fast rebuild exact in float
// and double (see tone_curve.h); block means, scaled levels and pixel levels of a job
// lie in 0..255.
inline constexpr float kExactLevelLimit = 8192.0f;

constexpr bool IsExactLevel(float level) {
  return level >= -kExactLevelLimit && level <= kExactLevelLimit &&
         static_cast<float>(static_cast<std::int32_t>(level)) == level;
}

// The samples of one channel's small grid, copied out of the planes so that the rebuild
// can overwrite `output` while it still needs them: cell (X, Y) pairs the block mean with
// its scaled level, converted to float as the tone curves use it.
class SampleGrid {
 public:
  SampleGrid(const Plane<float>& block_means, const Plane<std::int32_t>& output, int width,
             int height);

  int width() const { return width_; }
  int height() const { return height_; }
  bool Contains(int x, int y) const { return x >= 0 && x < width_ && y >= 0 && y < height_; }
  float input(int x, int y) const { return inputs_[Index(x, y)]; }
  float output(int x, int y) const { return outputs_[Index(x, y)]; }

  // True when every sample is an exact level, the condition of the fast tone curves.
  bool exact_levels() const { return exact_levels_; }

 private:
  std::size_t Index(int x, int y) const {
    return static_cast<std::size_t>(x) * static_cast<std::size_t>(height_) +
           static_cast<std::size_t>(y);
  }

  int width_;
  int height_;
  std::vector<float> inputs_;
  std::vector<float> outputs_;
  bool exact_levels_ = true;
};

}  // namespace orvex
