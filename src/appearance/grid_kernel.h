#pragma once

#include <functional>

#include "appearance/distance_table.h"
#include "appearance/weight_source.h"
#include "appearance/grid_geometry.h"

namespace orvex {

// The weights a grid pass convolves its node sums with, at node offsets 0 .. reach_x,
// 0 .. reach_y of `geometry.transform` (the kernel is even in both directions).
//
// Spread and read back with bilinear shares, two pixels d apart couple through the node
// weights k with an effective weight that, averaged over where the pair sits in its
// cells, is the cubic B-spline sum over the nodes of k(i, j) * B3(d / cell - (i, j)):
// the spread and the read-back each smooth the pair's offset by a hat of one cell. Point
// samples k = w(cell * (i, j)) would therefore be smoothed twice, an error of about
// cell^2 / 6 times the weights' curvature. Instead the samples are prefiltered (the
// B-spline interpolation filter, 1/6 [1 4 1] inverted along each axis), so that the
// averaged coupling interpolates the weights at the nodes and follows them to fourth
// order in between wherever they are smooth. What remains is the part of the error that
// depends on where in its cell the pixel itself lies (second order, a sixth of the
// point samples' worst case) and the peak of the weights around the origin, which no
// grid resolves below its cell: grid_cell_size.cpp bounds both.
//
// The samples are the table's within the pass's width x height offsets (what the other
// engines read, whatever the table's extent) and the formula's, for `alfa` (the Alfa the
// table was made with), elsewhere: at the origin, whose smooth weight couples pixels that
// share a node (the self pair adds nothing whatever its weight: its response is 0), and
// a few nodes beyond the reach or the picture's extent, so that the filter sees the
// weights continue rather than stop there.
Plane<float> GridKernel(const WeightSource& weights, const GridGeometry& geometry, double alfa);

// The prefiltered node weights of `weight(dx, dy)` (dx, dy >= 0 pixels) for nodes `cell`
// pixels apart, at node offsets 0 .. reach_x, 0 .. reach_y.
Plane<double> PrefilteredNodeWeights(const std::function<double(int dx, int dy)>& weight, int cell,
                                     int reach_x, int reach_y);

}  // namespace orvex
