/*
 * Computes distance weights and fills a table with them one column at a time, looking at the
 * cancellation token before each column. The overload without a token runs the same loop with one
 * that is never set.
 */
#include "appearance/distance_table.h"

#include <cmath>

namespace orvex {

float DistanceWeight(int dx, int dy, float alfa) {
  // For offset (3, 4) and Alfa 0.01, d is 5, the exponents are -0.05 and -0.25, and the weight is
  // about (0.951 + 0.779) / 2 = 0.865.
  const float d = static_cast<float>(std::hypot(static_cast<double>(dx), static_cast<double>(dy)));
  // Both products of floats are formed in double: the first is exact there.
  const double t1 = -static_cast<double>(alfa) * static_cast<double>(d);
  const double t2 = t1 * static_cast<double>(d);
  const double e1 = std::pow(kWeightBase, t1);
  const double e2 = std::pow(kWeightBase, t2);
  return static_cast<float>((e2 + e1) * 0.5);
}

bool FillDistanceTable(int distance_kind, float alfa, DistanceTable& table, const CancellationToken& cancel) {
  // Another kind leaves the table untouched and still returns true.
  if (distance_kind != kDistanceSurroundSilentSurround) return true;
  const int width = table.width();
  const int height = table.height();
  for (int dx = 0; dx < width; ++dx) {
    // A column is at most some tens of thousands of weights: milliseconds.
    if (cancel.IsCancelled()) return false;
    float* column = table.column(dx);
    for (int dy = 0; dy < height; ++dy) column[dy] = DistanceWeight(dx, dy, alfa);
  }
  // The formula gives 1 at distance 0, so the pixel's own entry is overwritten after the loop; an
  // empty table has no such entry.
  if (width > 0 && height > 0) table.at(0, 0) = 0.0f;
  return true;
}

void FillDistanceTable(int distance_kind, float alfa, DistanceTable& table) {
  const CancellationToken never;
  FillDistanceTable(distance_kind, alfa, table, never);
}

float NearestWeight(const DistanceTable& table, int width, int height) {
  if (width > 1 && height > 0) return table.at(1, 0);
  if (height > 1 && width > 0) return table.at(0, 1);
  return 0.0f;
}

}  // namespace orvex
