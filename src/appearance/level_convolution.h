#pragma once

#include <cstdint>
#include <vector>

#include "appearance/distance_table.h"
#include "appearance/padded_convolution.h"
#include "appearance/spectral_geometry.h"
#include "support/cancellation.h"

namespace orvex {

// The convolution of one level's indicator image with the distance weights, and its
// accumulation into per-pixel sums, for one geometry (see PaddedConvolution): plans and
// the kernel's spectrum are made once and shared by every thread, each of which brings
// its own Workspace.
template <typename Real>
class LevelConvolution {
 public:
  using Workspace = typename PaddedConvolution<Real>::Workspace;
  using PlanDescription = typename PaddedConvolution<Real>::PlanDescription;

  // `measure_x`: see PaddedConvolution. Plans on `planning_space`, whose contents it
  // destroys.
  LevelConvolution(const SpectralGeometry& geometry, const DistanceTable& weights, bool measure_x,
                   Workspace& planning_space)
      : convolution_(geometry, weights, PaddedConvolution<Real>::Origin::Dropped, measure_x,
                     planning_space) {}

  // sums[p] += response[levels[p]] * (sum over q with levels[q] == level of w(p - q)),
  // over the width x height pixels, column-major. `response` has 256 entries. False,
  // with `sums` partly updated, when cancelled.
  [[nodiscard]] bool Accumulate(const std::uint8_t* levels, int level, const double* response,
                                Workspace& space, double* sums,
                                const CancellationToken& cancel) const;

  const SpectralGeometry& geometry() const { return convolution_.geometry(); }
  const std::vector<PlanDescription>& plan_descriptions() const {
    return convolution_.plan_descriptions();
  }

 private:
  PaddedConvolution<Real> convolution_;
};

extern template class LevelConvolution<float>;
extern template class LevelConvolution<double>;

}  // namespace orvex
