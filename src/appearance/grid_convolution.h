#pragma once

#include "appearance/padded_convolution.h"
#include "appearance/spectral_geometry.h"
#include "planes/plane_set.h"
#include "support/cancellation.h"

namespace orvex {

// The convolution of one level's node sums with the weights sampled at the grid's
// spacing, in place, by FFTs over the zero-padded grid (see PaddedConvolution). Plans and
// the kernel's spectrum are made once per pass and shared by every thread; each thread
// brings its own Workspace. Estimated plans, not measured: on the grid's small transforms
// measuring costs more than it saves.
class GridConvolution {
 public:
  using Workspace = PaddedConvolution<float>::Workspace;

  // `kernel` holds the weight of every node offset 0 .. reach_x, 0 .. reach_y (including
  // the origin's, which pairs the pixels that share a node). Plans on `planning_space`,
  // whose contents it destroys.
  GridConvolution(const SpectralGeometry& geometry, const Plane<float>& kernel,
                  Workspace& planning_space)
      : convolution_(geometry, kernel, PaddedConvolution<float>::Origin::Kept,
                     /*measure_x=*/false, planning_space) {}

  // Replaces the width x height node values (column-major) by their convolution with
  // the kernel. False, with `nodes` partly overwritten, when cancelled.
  [[nodiscard]] bool Convolve(float* nodes, Workspace& space,
                              const CancellationToken& cancel) const;

  const SpectralGeometry& geometry() const { return convolution_.geometry(); }

 private:
  PaddedConvolution<float> convolution_;
};

}  // namespace orvex
