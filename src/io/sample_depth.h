#pragma once

#include <cstdint>

namespace orvex {

// A 16-bit sample as the 8 bits a picture holds, rounded to the nearest: v * 255 / 65535
// is v / 257, whose halves never fall on a whole number. Every front end that takes 16-bit
// samples (the photo codec, the Python module's arrays) rounds them here, so that one photo
// gives one picture whichever way it comes in.
inline std::uint8_t EightBitSample(std::uint16_t v) { return static_cast<std::uint8_t>((v + 128u) / 257u); }

}  // namespace orvex
