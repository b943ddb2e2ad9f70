#pragma once

#include <array>
#include <cstdint>

namespace orvex {

// A block's position relative to another block of the small grid, in blocks.
struct BlockOffset {
  int column;
  int row;
};

// The blocks around a block that the rebuild reads: itself and its four edge neighbours.
enum class Neighbour { Own, NextRow, NextColumn, PreviousRow, PreviousColumn };

constexpr BlockOffset OffsetOf(Neighbour neighbour) {
  switch (neighbour) {
    case Neighbour::NextRow: return {0, 1};
    case Neighbour::NextColumn: return {1, 0};
    case Neighbour::PreviousRow: return {0, -1};
    case Neighbour::PreviousColumn: return {-1, 0};
    case Neighbour::Own: break;
  }
  return {0, 0};
}

// The plus neighbourhood of a block in visiting order. Among cells of equal input level
// the first visited supplies the output level, so the order is part of the result.
inline constexpr std::array<Neighbour, 5> kPlusNeighbourhood{Neighbour::Own, Neighbour::NextRow,
                                                            Neighbour::NextColumn, Neighbour::PreviousRow,
                                                            Neighbour::PreviousColumn};

// The three blocks whose curves a pixel at offsets (ox, oy) of its block blends, in
// blending order: its own, the horizontal neighbour and the vertical neighbour on its
// side of the block's centre (offset `half` = factor / 2). The centre column and row
// look back.
constexpr std::array<Neighbour, 3> QuadrantBlocks(std::int64_t ox, std::int64_t oy, std::int64_t half) {
  return {Neighbour::Own, ox > half ? Neighbour::NextColumn : Neighbour::PreviousColumn,
          oy > half ? Neighbour::NextRow : Neighbour::PreviousRow};
}

}  // namespace orvex
