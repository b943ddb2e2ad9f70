#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace orvex::testing {

// Photos that take seconds to decode, made in about a second: what a stop has to reach
// inside a single library call.

// A HEIF file of `columns` x `rows` tiles, as phones write their photos: a grid image
// whose tiles all have the coded picture of `tile`, a HEIF file of one HEVC or AV1
// coded picture (as libvips's saver writes one), stored once and referred to by every
// tile. libheif decodes the tiles one by one, reading each tile's data as it goes.
std::vector<std::uint8_t> GridHeif(const std::vector<std::uint8_t>& tile, int columns, int rows);

// Writes an interlaced PNG of 16-bit RGB, width x height, of dark noise (levels 0 to 4 of
// 255): libpng reads an interlaced PNG whole before it gives its first row. The
// compressed data are one piece, compressed once and repeated, each piece ending the
// compression's history so that none refers to another: writing costs little, decoding
// what it would.
void WriteInterlacedPng(const std::filesystem::path& path, int width, int height);

}  // namespace orvex::testing
