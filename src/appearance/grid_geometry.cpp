#include "appearance/grid_geometry.h"

#include <algorithm>

namespace orvex {

GridGeometry MakeGridGeometry(int width, int height, int cell, int reach_x, int reach_y) {
  GridGeometry g;
  g.width = width;
  g.height = height;
  g.cell = cell;
  g.nodes_x = (width - 1) / cell + 2;
  g.nodes_y = (height - 1) / cell + 2;
  // Two pixels `reach` apart take their shares from nodes up to ceil(reach / cell) + 1
  // nodes apart; no two nodes are further apart than the grid.
  const auto node_reach = [cell](int reach, int nodes) {
    return std::min(nodes - 1, (reach + cell - 1) / cell + 1);
  };
  g.transform = MakeSpectralGeometry(g.nodes_x, g.nodes_y, node_reach(reach_x, g.nodes_x),
                                     node_reach(reach_y, g.nodes_y));
  return g;
}

}  // namespace orvex
