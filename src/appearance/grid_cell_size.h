#pragma once

#include <optional>

namespace orvex {

// The Alfa a distance table was made with, as its nearest partner's weight w(1, 0) =
// e^-Alfa (rounded to float) tells it: within about 3e-8. The engine reads it from its
// table and the memory estimate from the weight formula, so that both choose the same
// cell size.
double AlfaOfNearestWeight(float nearest_weight);

// How far a grid of `cell` pixels couples one pixel to its partners off the distance
// weights of this Alfa: the sum over a pixel's partners of |coupling - weight|, for a
// pixel on a node in the middle of a width x height picture, over that pixel's weight
// sum. The appearance error of every pixel is at most this times the largest response
// over 255 (grid_cell_size.cpp).
double GridCouplingError(int width, int height, double alfa, int cell);

// The coupling error the cell-size rule allows.
inline constexpr double kGridCouplingTolerance = 2e-3;
// Cells are never larger than this, nor than a quarter of the picture's shorter side.
inline constexpr int kLargestGridCell = 64;

// The largest cell size (>= 2) whose coupling error stays within the tolerance, which
// keeps a width x height pass within one level of the exact one; nothing when no cell of
// 2 pixels or more does (the pass then goes to the spectral engine).
std::optional<int> GridCellSize(int width, int height, double alfa);

}  // namespace orvex
