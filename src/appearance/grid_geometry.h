#pragma once

#include <cstddef>

#include "appearance/spectral_geometry.h"

namespace orvex {

// The coarse grid a grid pass works on: nodes every `cell` pixels along both axes, the
// first on the picture's first column and row, and one node column (row) past the last
// pixel, so that every pixel has a node at or before it and one after it in each
// direction. Node (i, j) sits on pixel (i * cell, j * cell); nodes are stored column by
// column like the planes, nodes_y to a column.
struct GridGeometry {
  int width = 0;  // pixels
  int height = 0;
  int cell = 0;
  int nodes_x = 0;
  int nodes_y = 0;
  // The convolution over the nodes, zero-padded for the kernel's reach in nodes.
  SpectralGeometry transform;

  std::size_t NodeCount() const {
    return static_cast<std::size_t>(nodes_x) * static_cast<std::size_t>(nodes_y);
  }
};

// The grid of a width x height picture (both >= 1) for a cell of `cell` >= 1 pixels,
// whose weights are kept up to `reach_x`, `reach_y` pixels apart.
GridGeometry MakeGridGeometry(int width, int height, int cell, int reach_x, int reach_y);

}  // namespace orvex
