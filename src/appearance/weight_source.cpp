/*
 * Serves distance weights from a table if one was given and from the formula otherwise, deciding
 * on each call by whether the table pointer is null.
 */
#include "appearance/weight_source.h"

namespace orvex {

void WeightSource::Row(int dy, int first, int count, float* out) const {
  if (!table_) return FormulaWeightLine(alfa_, dy, first, count, out);
  for (int i = 0; i < count; ++i) out[i] = table_->at(first + i, dy);
  if (dy == 0 && first == 0 && count > 0) out[0] = 0.0f;
}

void WeightSource::Column(int dx, int first, int count, float* out) const {
  if (!table_) return FormulaWeightLine(alfa_, dx, first, count, out);
  const float* column = table_->column(dx) + first;
  for (int i = 0; i < count; ++i) out[i] = column[i];
  if (dx == 0 && first == 0 && count > 0) out[0] = 0.0f;
}

float WeightSource::At(int dx, int dy) const {
  return table_ ? table_->at(dx, dy) : DistanceWeight(dx, dy, alfa_);
}

float WeightSource::Nearest(int width, int height) const {
  if (table_) return NearestWeight(*table_, width, height);
  // A 1 x 1 image has no neighbouring pixel, hence 0.
  return width > 1 || height > 1 ? DistanceWeight(1, 0, alfa_) : 0.0f;
}

}  // namespace orvex
