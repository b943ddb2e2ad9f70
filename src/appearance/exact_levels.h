#pragma once

#include <cstdint>

namespace orvex {

// How the exact engine forms the Slope level value LevelResponse(Slope, m, w, x) =
// float((m * w) / x) inside its pair loop, so that it needs no (L + 1) level tables.
// Both formulas give the very float the table holds, under the conditions of
// ChooseLevelFormula (the argument is in exact_levels.cpp).
enum class LevelFormula {
  // float(m * f) in double, with the factor f = w / x rounded to double once per
  // offset: one multiplication per pair.
  Product,
  // float((m * w) / x) in double, the table's own formula: a division per pair, equal
  // for any x and any level below 2^29.
  Quotient,
};

// Product where it is proven for every level 1..`highest_level` (at most 2^24) and every
// weight from `smallest_weight` (the smallest positive weight in use) upwards; Quotient
// otherwise.
LevelFormula ChooseLevelFormula(float inverse_slope, std::int64_t highest_level,
                                float smallest_weight);

// What the formula multiplies the level by, once per offset: w / x for Product, w for
// Quotient.
double LevelFactor(LevelFormula formula, float weight, float inverse_slope);

// The scalar twin of the vector kernel's level value, for level >= 1.
float RecomputedLevelResponse(LevelFormula formula, std::int64_t level, double factor,
                              float inverse_slope);

// The odd integer K with x = K * 2^e for some e; 0 for x = 0.
std::uint32_t OddSignificand(float x);

}  // namespace orvex
