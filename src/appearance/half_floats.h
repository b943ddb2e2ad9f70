#pragma once

#include <cstddef>
#include <cstdint>

namespace orvex {

// Floats kept as IEEE half floats (11 significant bits, to nearest), where a float's
// precision is more than a result needs and its memory more than it may take: kept
// convolved level sums, whose relative rounding of 2^-12 moves no appearance by a
// hundredth of a level. On the best SIMD target the CPU has.
void ToHalfFloats(const float* in, std::size_t count, std::uint16_t* out);
void FromHalfFloats(const std::uint16_t* in, std::size_t count, float* out);

}  // namespace orvex
