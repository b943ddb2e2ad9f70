#include "appearance/grid_kernel.h"

#include <cstdlib>
#include <vector>

#include "support/index_size.h"

namespace orvex {
namespace {

// The filter's influence falls by 2 - sqrt(3) per node: past this many nodes beyond the
// samples it keeps, less than 3e-5 of a sample reaches them.
constexpr int kFilterMargin = 8;

// Replaces f by c with (c[i-1] + 4 c[i] + c[i+1]) / 6 = f[i], c taken as 0 beyond both
// ends (the line is long enough that the ends do not reach what is kept).
void InterpolationFilter(std::vector<double>& line) {
  const std::size_t n = line.size();
  std::vector<double> ratio(n);
  constexpr double kSide = 1.0 / 6.0;
  constexpr double kCentre = 4.0 / 6.0;
  double pivot = kCentre;
  ratio[0] = kSide / pivot;
  line[0] /= pivot;
  for (std::size_t i = 1; i < n; ++i) {
    pivot = kCentre - kSide * ratio[i - 1];
    ratio[i] = kSide / pivot;
    line[i] = (line[i] - kSide * line[i - 1]) / pivot;
  }
  for (std::size_t i = n - 1; i-- > 0;) line[i] -= ratio[i] * line[i + 1];
}

}  // namespace

Plane<double> PrefilteredNodeWeights(const std::function<double(int dx, int dy)>& weight, int cell,
                                     int reach_x, int reach_y) {
  const int extent_x = reach_x + kFilterMargin;
  const int extent_y = reach_y + kFilterMargin;
  // The samples at offsets -margin .. extent in both directions: the kernel is even, and
  // the filter carries next to nothing across the margin.
  constexpr int kMargin = kFilterMargin;
  const int size_x = extent_x + 1 + kMargin;
  const int size_y = extent_y + 1 + kMargin;
  std::vector<double> samples(Size(size_x) * Size(size_y));
  const auto at = [&](int i, int j) -> double& {
    return samples[Size(i + kMargin) * Size(size_y) + Size(j + kMargin)];
  };
  for (int i = -kMargin; i <= extent_x; ++i)
    for (int j = -kMargin; j <= extent_y; ++j)
      at(i, j) = weight(std::abs(i) * cell, std::abs(j) * cell);

  std::vector<double> line;
  for (int j = -kMargin; j <= extent_y; ++j) {
    line.assign(Size(size_x), 0.0);
    for (int i = -kMargin; i <= extent_x; ++i) line[Size(i + kMargin)] = at(i, j);
    InterpolationFilter(line);
    for (int i = -kMargin; i <= extent_x; ++i) at(i, j) = line[Size(i + kMargin)];
  }
  Plane<double> kernel(reach_x + 1, reach_y + 1);
  for (int i = 0; i <= reach_x; ++i) {
    line.assign(Size(size_y), 0.0);
    for (int j = -kMargin; j <= extent_y; ++j) line[Size(j + kMargin)] = at(i, j);
    InterpolationFilter(line);
    for (int j = 0; j <= reach_y; ++j) kernel.at(i, j) = line[Size(j + kMargin)];
  }
  return kernel;
}

Plane<float> GridKernel(const WeightSource& weights, const GridGeometry& g, double alfa) {
  const float rate = static_cast<float>(alfa);
  const Plane<double> filtered = PrefilteredNodeWeights(
      [&](int dx, int dy) -> double {
        const bool in_table = (dx > 0 || dy > 0) && dx < g.width && dy < g.height;
        return in_table ? weights.At(dx, dy) : DistanceWeight(dx, dy, rate);
      },
      g.cell, g.transform.reach_x, g.transform.reach_y);
  Plane<float> kernel(filtered.width(), filtered.height());
  for (int i = 0; i < kernel.width(); ++i)
    for (int j = 0; j < kernel.height(); ++j)
      kernel.at(i, j) = static_cast<float>(filtered.at(i, j));
  return kernel;
}

}  // namespace orvex
