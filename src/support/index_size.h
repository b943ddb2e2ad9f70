#pragma once

#include <cstddef>

namespace orvex {

// A picture's width, height or count, which are ints, as the standard containers and
// allocations take them.
inline std::size_t Size(int n) { return static_cast<std::size_t>(n); }

}  // namespace orvex
