#pragma once

#include <vector>

#include "appearance/fftw_api.h"
#include "appearance/spectral_geometry.h"
#include "planes/plane_set.h"
#include "support/cancellation.h"

namespace orvex {

// Every FFTW plan of a grid pass, made in one place (MakeGridPlans) so that the planner's
// flags are chosen there and nowhere else. Each plan is for one whole chunk of columns or
// rows of a Workspace; a last, partial chunk is run whole on zeros beyond.
struct GridPlans {
  FftwPlan<float> forward_y;  // real to complex along y, kColumnsPerChunk node columns
  FftwPlan<float> inverse_y;
  FftwPlan<float> forward_x;  // complex along x, kRowsPerChunk rows side by side
  FftwPlan<float> inverse_x;
  // The kernel's cosine transform, once per pass, in double: of a quadrant of
  // padded_x / 2 + 1 by rows values (column-major), in place.
  FftwPlan<double> kernel;
};

// The convolution of one level's node sums with the weights sampled at the grid's
// spacing, in place, by FFTs over the zero-padded grid (linear, not circular). Plans and
// the kernel's spectrum are made once per pass and shared by every thread; each thread
// brings its own Workspace.
//
// The passes are split as the spectral engine splits them: the real transform along y
// runs on the node columns only (the padding columns are zero), the passes along x copy a
// few rows at a time into a contiguous scratch (only the node columns: the rest is zero
// going in and unread coming out), and the inverse along y runs on the node columns
// again, keeping the node rows. Each chunk stays in cache and lets cancellation be seen
// between chunks.
class GridConvolution {
 public:
  using Complex = Fftw<float>::Complex;

  struct Workspace {
    explicit Workspace(const SpectralGeometry& geometry);
    FftwBuffer<float> spectrum;  // the padded grid's spectrum, column by column
    FftwBuffer<float> rows;      // a chunk of rows along x, each padded_x long
  };

  // `kernel` holds the weight of every node offset 0 .. reach_x, 0 .. reach_y (including
  // the origin's, which pairs the pixels that share a node). Plans on `planning_space`,
  // whose contents it destroys.
  GridConvolution(const SpectralGeometry& geometry, const Plane<float>& kernel,
                  Workspace& planning_space);

  // Replaces the width x height node values (column-major) by their convolution with
  // the kernel. False, with `nodes` partly overwritten, when cancelled.
  [[nodiscard]] bool Convolve(float* nodes, Workspace& space,
                              const CancellationToken& cancel) const;

  const SpectralGeometry& geometry() const { return geometry_; }

 private:
  void ForwardColumns(const float* nodes, Workspace& space, int first) const;
  void FilterRows(Workspace& space, int first) const;
  void InverseColumns(float* nodes, Workspace& space, int first) const;

  SpectralGeometry geometry_;
  GridPlans plans_;
  // The kernel's transform, divided by padded_x * padded_y; real because the kernel is
  // even in both directions. Row by row (frequency k along y), frequencies 0 ..
  // padded_x / 2 along x: frequency x equals padded_x - x.
  std::vector<float> kernel_spectrum_;
};

// The plans of every pass of `geometry` on `space` and `kernel_quadrant`, whose contents
// they may destroy.
GridPlans MakeGridPlans(const SpectralGeometry& geometry, GridConvolution::Workspace& space,
                        double* kernel_quadrant);

}  // namespace orvex
