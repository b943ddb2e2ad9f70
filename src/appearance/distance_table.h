#pragma once

#include "planes/plane_set.h"
#include "support/cancellation.h"

namespace orvex {

// The distance weight of every column and row offset of the working image,
// DistanceTable.at(dx, dy) = w(dx, dy), with w(0, 0) = 0: a pixel has no weight with
// itself. Weights lie in 0..1 for Alfa >= 0.
using DistanceTable = Plane<float>;

// The value of e the weights are defined with: a 13-digit constant, not std::numbers::e.
inline constexpr double kWeightBase = 2.718281828459;

// Only distance kind 0 exists.
inline constexpr int kDistanceSurroundSilentSurround = 0;

// w(dx, dy) = (E^(-a d) + E^(-a d^2)) / 2 with d = hypot(dx, dy) rounded to float.
float DistanceWeight(int dx, int dy, float alfa);

// w(1, 0), which tells the Alfa a table was made with; w(0, 1), the same weight, in a
// table one column wide; 0 in a table of one pixel or none.
float NearestWeight(const DistanceTable& table, int width, int height);

// Fills `table` over its whole extent (the working size) for `alfa`; kind 0 only. A table
// of a large picture takes seconds: false, the table unfinished, once `cancel` is set.
bool FillDistanceTable(int distance_kind, float alfa, DistanceTable& table, const CancellationToken& cancel);
void FillDistanceTable(int distance_kind, float alfa, DistanceTable& table);

}  // namespace orvex
