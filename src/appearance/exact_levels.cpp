#include "appearance/exact_levels.h"

#include <bit>
#include <cmath>

#include "appearance/level_tables.h"

namespace orvex {

// Why Product gives the table's float.
//
// Write Q = m * w / x, the exact quotient, with w = W * 2^a (W < 2^24) and x = K * 2^b
// (K odd), and RN24 / RN53 for rounding to float / double. The table holds
// RN24(RN53(Q)) (m * w is exact in double); Product computes RN24(P) with
// P = RN53(m * RN53(w / x)), so |P - Q| <= (2^-52 + 2^-106) Q, and |RN53(Q) - Q| <=
// 2^-53 Q. Neither under- nor overflows in double.
//
// RN24 only changes value at its boundaries: the midpoints between neighbouring floats
// and the overflow threshold, all of the form B = J * 2^s with J odd and J < 2^25.
// For B != Q: |Q - B| = |m W 2^a - J K 2^(s+b)| / (K 2^b) >= 2^min(a, s+b) / (K 2^b),
//  - if the minimum is a, that is Q / (m W) > 2^-48 Q (m <= 2^24);
//  - otherwise it is 2^s / K > 2^(s-24); if Q <= 2^(s+27) that exceeds 2^-51 Q, and if
//    Q > 2^(s+27) > 4B then |Q - B| > Q / 2.
// So both P and RN53(Q) lie strictly on Q's side of every boundary other than Q itself,
// and both round like Q. What remains is a tie, Q = B exactly. Then J K = odd(m W):
//  - a boundary among normal floats has J >= 2^24, so J K = odd(m W) < m 2^24 needs
//    K < m: impossible when K >= every level used;
//  - a boundary among subnormals (Q < 2^-126) has small J; such a Q needs w / x <
//    2^-126, excluded by the smallest weight; else, if no prime factor of K is a level
//    (K coprime to every m), K divides W, w / x is a float scaled by 2^(a-b), P = Q
//    exactly and the tie rounds the same way;
//  - K = 1 makes w / x and P exact outright.
// RN53(Q) = Q at a tie, since B has at most 25 bits. Hence the conditions below.

namespace {

std::uint32_t SmallestPrimeFactor(std::uint32_t n) {
  for (std::uint32_t p = 2; p * p <= n; ++p)
    if (n % p == 0) return p;
  return n;
}

}  // namespace

std::uint32_t OddSignificand(float x) {
  const auto bits = std::bit_cast<std::uint32_t>(x);
  const std::uint32_t exponent = (bits >> 23) & 0xFFu;
  std::uint32_t significand = bits & 0x7FFFFFu;
  if (exponent != 0) significand |= 0x800000u;
  if (significand == 0) return 0;
  return significand >> std::countr_zero(significand);
}

LevelFormula ChooseLevelFormula(float inverse_slope, std::int64_t highest_level,
                                float smallest_weight) {
  constexpr std::int64_t kLargestProvenLevel = std::int64_t{1} << 24;
  if (!SlopeUsable(Shape::Slope, inverse_slope)) return LevelFormula::Quotient;
  if (highest_level > kLargestProvenLevel) return LevelFormula::Quotient;
  const std::uint32_t odd = OddSignificand(inverse_slope);
  if (odd == 1) return LevelFormula::Product;
  const bool coprime_to_levels = SmallestPrimeFactor(odd) > highest_level;
  if (coprime_to_levels) return LevelFormula::Product;
  // 2^-126 * x is exact in double, so this compares the exact quotient w / x.
  const bool only_normal_quotients =
      static_cast<double>(smallest_weight) >= std::ldexp(static_cast<double>(inverse_slope), -126);
  if (odd >= highest_level && only_normal_quotients) return LevelFormula::Product;
  return LevelFormula::Quotient;
}

double LevelFactor(LevelFormula formula, float weight, float inverse_slope) {
  if (formula == LevelFormula::Product)
    return static_cast<double>(weight) / static_cast<double>(inverse_slope);
  return static_cast<double>(weight);
}

float RecomputedLevelResponse(LevelFormula formula, std::int64_t level, double factor,
                              float inverse_slope) {
  const double m = static_cast<double>(level);
  if (formula == LevelFormula::Product) return static_cast<float>(m * factor);
  return static_cast<float>((m * factor) / static_cast<double>(inverse_slope));
}

}  // namespace orvex
