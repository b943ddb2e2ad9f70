#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "appearance/distance_table.h"
#include "appearance/fftw_api.h"
#include "appearance/spectral_geometry.h"
#include "support/cancellation.h"

namespace orvex {

// The convolution of one level's indicator image with the distance weights, and its
// accumulation into per-pixel sums, for one geometry: plans and the kernel's spectrum are
// made once and shared by every thread, each of which brings its own Workspace.
//
// The 2-D transform is split into its passes so that work on known zeros is skipped: the
// real transform along y runs on the `width` image columns only (the padding columns are
// zero), and the inverse along y only on the columns whose results are read. The passes
// along x copy a few rows at a time into a contiguous scratch (only the image columns:
// the rest is zero going in and unread coming out), transform into a second one,
// multiply by the kernel there and transform back; contiguous rows let FFTW's cheap
// estimated plans run about as fast as measured ones on strided data. Every transform
// runs out of place, so that no plan allocates while it executes (see
// kAllocationFreeFlags). Everything runs in chunks of a few columns or rows, which keeps
// each chunk in cache and lets cancellation be seen between chunks (well under a
// millisecond each at photo sizes).
template <typename Real>
class LevelConvolution {
 public:
  using Complex = typename Fftw<Real>::Complex;

  struct Workspace {
    explicit Workspace(const SpectralGeometry& geometry);
    FftwBuffer<Real> spectrum;     // the padded image's spectrum, column by column
    FftwBuffer<Real> columns;      // a chunk of real columns, column_stride complex apart
    FftwBuffer<Real> rows;         // a chunk of rows along x, each padded_x long
    FftwBuffer<Real> row_spectra;  // their transforms along x
  };

  // `measure_x`: let FFTW time candidate algorithms for the passes along x (slower to
  // plan, faster to run) rather than estimate; those along y are always estimated, which
  // costs them little. Plans on `planning_space`, whose contents it destroys.
  LevelConvolution(const SpectralGeometry& geometry, const DistanceTable& weights, bool measure_x,
                   Workspace& planning_space);

  // sums[p] += response[levels[p]] * (sum over q with levels[q] == level of w(p - q)),
  // over the width x height pixels, column-major. `response` has 256 entries. False,
  // with `sums` partly updated, when cancelled.
  [[nodiscard]] bool Accumulate(const std::uint8_t* levels, int level, const double* response,
                                Workspace& space, double* sums,
                                const CancellationToken& cancel) const;

  const SpectralGeometry& geometry() const { return geometry_; }

  // FFTW's text for each plan the convolution made, the kernel's one-off transform
  // included: which of FFTW's algorithms it runs.
  struct PlanDescription {
    std::string transform;
    std::string plan;
  };
  const std::vector<PlanDescription>& plan_descriptions() const { return plan_descriptions_; }

 private:
  using Api = Fftw<Real>;

  void ForwardColumns(const std::uint8_t* levels, int level, Workspace& space, int first) const;
  void FilterRows(Workspace& space, int first) const;
  void InverseColumns(const std::uint8_t* levels, const double* response, Workspace& space,
                      double* sums, int first) const;

  // Each for one whole chunk; a last, partial chunk is run whole on zeros beyond.
  SpectralGeometry geometry_;
  FftwPlan<Real> forward_y_;
  FftwPlan<Real> inverse_y_;
  FftwPlan<Real> forward_x_;
  FftwPlan<Real> inverse_x_;
  // The kernel's transform, divided by padded_x * padded_y; real because the kernel is
  // even in both directions. Stored row by row (frequency k along y), for the
  // frequencies 0 .. padded_x / 2 along x only: frequency x equals padded_x - x.
  std::vector<Real> kernel_spectrum_;
  std::vector<PlanDescription> plan_descriptions_;
};

extern template class LevelConvolution<float>;
extern template class LevelConvolution<double>;

}  // namespace orvex
