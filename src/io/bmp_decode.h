#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "io/bmp_format.h"

namespace orvex {

// Where decoded pixels go: rows from the top, 3 bytes a pixel (blue, green, red), rows
// `bytes_per_line` apart.
struct BgrRaster {
  std::uint8_t* pixels = nullptr;
  std::size_t bytes_per_line = 0;
};

// Decodes the pixel array `data` (the facts.pixel_bytes_used bytes from facts.pixel_offset
// on) of a file whose headers ProbeBmpHeaders turned into `facts`, into `out` of
// facts.width x facts.height pixels, converting every coding to 24 bits.
// Throws orvex::Error naming `file_name` for what only the pixel data reveal: a colour
// index beyond the palette, run-length codes that overrun a row or the picture, or
// compressed data that end too early. Pixels that run-length codes skip keep what `out`
// held.
void DecodeBmpPixels(std::span<const std::uint8_t> data, const BmpHeaderFacts& facts,
                     const std::string& file_name, BgrRaster out);

}  // namespace orvex
