#pragma once

#include <cstddef>
#include <vector>

#include "appearance/grid_levels.h"
#include "appearance/level_tables.h"

namespace orvex {

// The third step of a grid pass: at every node, from the weighted partner counts of each
// level present (the convolved node sums), the sum of responses a pixel of each present
// level would collect there, C(a) = sum over levels l of R(a - l) * count(l).
//
// The response is odd, linear in the difference up to the level count L and saturated
// beyond (Sign: saturated from the first level), so C(a) splits into four runs of levels,
// below a - L, a - L .. a - 1, a + 1 .. a + L and above a + L, each summed in O(1) from
// running sums of count(l) and l * count(l): O(levels) per node, not O(levels^2). Done
// in double, a block of rows of nodes side by side in the lanes of the best SIMD target
// the CPU offers; the responses are the exact ones, as in the spectral engine, not the
// pair loop's float tables.
class ResponseCurves {
 public:
  // Rows of nodes done side by side; the scratch a column needs.
  static constexpr int kRowsPerBlock = 32;

  ResponseCurves(Shape shape, float inverse_slope, const LevelSlots& slots);

  // For one column of `rows` nodes: slot s's counts at counts + s * count_stride (rows
  // values), its curve values written to curves + s * curve_stride. `scratch` holds
  // ScratchSize() doubles. The curves may replace the counts (the same pointer and
  // stride): every block of rows is read whole before its curves are written.
  void ComputeColumn(const float* counts, std::size_t count_stride, int rows, float* curves,
                     std::size_t curve_stride, double* scratch) const;

  std::size_t ScratchSize() const { return 2 * (levels_.size() + 1) * kRowsPerBlock; }
  // The most scratch any channel needs, in bytes.
  static constexpr std::size_t kScratchBytes = 2 * 257 * kRowsPerBlock * sizeof(double);
  int Count() const { return static_cast<int>(levels_.size()); }

 private:
  bool slope_;
  double per_level_ = 0;  // 1 / x: the response per level of difference
  std::vector<double> levels_;
  // For slot s: the slots of levels below levels[s] - L end at below_[s]; those up to
  // levels[s] + L end at above_[s].
  std::vector<int> below_;
  std::vector<int> above_;
};

// What the column kernel needs of a ResponseCurves, by pointer.
struct CurveRuns {
  bool slope;
  double per_level;
  int count;
  const double* levels;
  const int* below;
  const int* above;
};

// ResponseCurves::ComputeColumn's kernel, on the best SIMD target (grid_curves_simd.cpp).
void ComputeCurveColumn(const CurveRuns& runs, const float* counts, std::size_t count_stride,
                        int rows, float* curves, std::size_t curve_stride, double* scratch);

}  // namespace orvex
