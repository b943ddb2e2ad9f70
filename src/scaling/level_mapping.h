#pragma once

#include <cstddef>
#include <cstdint>

namespace orvex {

// The exact level of one value, worked out as the rule writes it down.
using ExactLevel = std::uint8_t (*)(float value, const void* rule);

// Every value's level under a rule of the form t = value * gain + offset, followed by
// RoundOutputLevel(t): computed in double on the best SIMD target there is. A level
// changes only where t crosses a half, and t in double lies within a hair of the t the
// rule forms in extended precision and rounds to float; a value that lands within that
// hair of a half is handed to `exact` (with `rule`), which gives the rule's own level.
// The levels are therefore the rule's own, bit for bit, at a fraction of its cost.
void MapToLevels(const float* values, std::size_t count, double gain, double offset, ExactLevel exact,
                 const void* rule, std::uint8_t* levels);

// The extremes of `count` values, from the start values given: a value replaces the
// maximum only when greater, the minimum only when less (so a NaN is never taken), as a
// loop over the values in order finds them.
struct Extremes {
  float maximum;
  float minimum;
};
Extremes FindExtremes(const float* values, std::size_t count, Extremes start);

// The SIMD target MapToLevels dispatches to on this CPU ("AVX3", "AVX2", ...).
const char* LevelMappingTarget();

}  // namespace orvex
