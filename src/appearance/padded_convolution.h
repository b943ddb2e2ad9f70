#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "appearance/fftw_api.h"
#include "appearance/spectral_geometry.h"
#include "planes/plane_set.h"
#include "support/cancellation.h"

namespace orvex {

// The linear (not circular) convolution of a width x height image with an even kernel,
// by FFTs over the zero-padded size of a SpectralGeometry: the machinery the spectral
// engine runs on each level's indicator image and the grid engine on each level's node
// sums. Plans and the kernel's spectrum are made once and shared by every thread, each of
// which brings its own Workspace.
//
// The 2-D transform is split into its passes so that work on known zeros is skipped: the
// real transform along y runs on the `width` image columns only (the padding columns are
// zero), and the inverse along y only on the columns whose results are read. The passes
// along x copy a few rows at a time into a contiguous scratch (only the image columns:
// the rest is zero going in and unread coming out), transform into a second one,
// multiply by the kernel there and transform back; contiguous rows let FFTW's cheap
// estimated plans run about as fast as measured ones on strided data. Every transform
// runs out of place, so that no plan allocates while it executes (see
// kAllocationFreeFlags in the source). Everything runs in chunks of a few columns or rows,
// which keeps each chunk in cache and lets cancellation be seen between chunks.
template <typename Real>
class PaddedConvolution {
 public:
  using Complex = typename Fftw<Real>::Complex;

  struct Workspace {
    explicit Workspace(const SpectralGeometry& geometry);
    FftwBuffer<Real> spectrum;     // the padded image's spectrum, column by column
    FftwBuffer<Real> columns;      // a chunk of real columns, column_stride complex apart
    FftwBuffer<Real> rows;         // a chunk of rows along x, each padded_x long
    FftwBuffer<Real> row_spectra;  // their transforms along x
  };

  // The bytes of one Workspace.
  static std::size_t WorkspaceBytes(const SpectralGeometry& geometry);

  // Whether the kernel's value at offset (0, 0) counts: the spectral engine's weights
  // leave out the self pair, the grid's node weights keep it (a node pairs the pixels
  // that share it).
  enum class Origin { Dropped, Kept };

  // `kernel` holds the weights of the offsets 0 .. reach_x, 0 .. reach_y (the others
  // mirror them). `measure_x`: let FFTW time candidate algorithms for the passes along x
  // (slower to plan, faster to run) rather than estimate; those along y are always
  // estimated, which costs them little. Plans on `planning_space`, whose contents it
  // destroys.
  PaddedConvolution(const SpectralGeometry& geometry, const Plane<float>& kernel, Origin origin,
                    bool measure_x, Workspace& planning_space);

  // Convolves the image that `fill` writes and hands the result to `read`, chunk by chunk
  // of kColumnsPerChunk image columns:
  //   bool fill(int first, int count, Real* columns, std::size_t stride) writes image
  //     columns first .. first + count - 1, rows 0 .. height - 1, the i-th at
  //     columns + i * stride; false when they are all zero (their transform is skipped);
  //   void read(int first, int count, const Real* columns, std::size_t stride) reads the
  //     result's columns laid out the same way.
  // False, with part of the results read, when cancelled.
  template <typename Fill, typename Read>
  [[nodiscard]] bool Convolve(Workspace& space, Fill&& fill, Read&& read,
                              const CancellationToken& cancel) const {
    const SpectralGeometry& g = geometry_;
    const std::size_t stride = 2 * static_cast<std::size_t>(g.column_stride);
    for (int first = 0; first < g.width; first += SpectralGeometry::kColumnsPerChunk) {
      if (cancel.IsCancelled()) return false;
      const int count = std::min(SpectralGeometry::kColumnsPerChunk, g.width - first);
      ForwardColumns(space, first, fill(first, count, space.columns.real(), stride));
    }
    for (int first = 0; first < g.rows; first += SpectralGeometry::kRowsPerChunk) {
      if (cancel.IsCancelled()) return false;
      FilterRows(space, first);
    }
    for (int first = 0; first < g.width; first += SpectralGeometry::kColumnsPerChunk) {
      if (cancel.IsCancelled()) return false;
      const int count = std::min(SpectralGeometry::kColumnsPerChunk, g.width - first);
      InverseColumns(space, first);
      read(first, count, static_cast<const Real*>(space.columns.real()), stride);
    }
    return true;
  }

  const SpectralGeometry& geometry() const { return geometry_; }

  // FFTW's text for each plan the convolution made, the kernel's one-off transforms
  // included: which of FFTW's algorithms it runs.
  struct PlanDescription {
    std::string transform;
    std::string plan;
  };
  const std::vector<PlanDescription>& plan_descriptions() const { return plan_descriptions_; }

 private:
  using Api = Fftw<Real>;

  // Pads the chunk's columns that `fill` wrote (or, when it wrote none but zeros, skips
  // the transform) and transforms them along y into the spectrum.
  void ForwardColumns(Workspace& space, int first, bool any_nonzero) const;
  void FilterRows(Workspace& space, int first) const;
  void InverseColumns(Workspace& space, int first) const;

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

extern template class PaddedConvolution<float>;
extern template class PaddedConvolution<double>;

}  // namespace orvex
