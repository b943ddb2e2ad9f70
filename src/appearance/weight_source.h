#pragma once

#include "appearance/distance_table.h"

namespace orvex {

// Where a grid pass reads its distance weights: a table made for the pass (the other
// engines' input, which may hold any values), or the formula for an Alfa, computed line
// by line where the weights are read, so that a job needs no table of its picture's size.
class WeightSource {
 public:
  explicit WeightSource(const DistanceTable& table) : table_(&table) {}
  explicit WeightSource(float alfa) : alfa_(alfa) {}

  // w(first .. first + count - 1, dy): a row of the table; and w(dx, first .. first +
  // count - 1): a column. The origin reads as 0 either way: a pixel is not its own
  // partner.
  void Row(int dy, int first, int count, float* out) const;
  void Column(int dx, int first, int count, float* out) const;

  // One weight, w(0, 0) as the table or the formula has it.
  [[nodiscard]] float At(int dx, int dy) const;
  // w(1, 0), which tells the Alfa the weights are made with.
  [[nodiscard]] float Nearest(int width, int height) const;
  [[nodiscard]] const DistanceTable* table() const { return table_; }
  // The formula's Alfa, where there is no table.
  [[nodiscard]] float alfa() const { return alfa_; }

 private:
  const DistanceTable* table_ = nullptr;
  float alfa_ = 0.0f;
};

// w(first + i, fixed) for i = 0 .. count - 1 by the formula of FillDistanceTable for
// `alfa` (the weights are even in both offsets, so a row and a column are the same line),
// the origin as 0: on the best SIMD target, in double, to within a unit in the last
// place of the table's floats.
void FormulaWeightLine(float alfa, int fixed, int first, int count, float* out);

}  // namespace orvex
