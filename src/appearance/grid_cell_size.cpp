#include "appearance/grid_cell_size.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "appearance/grid_kernel.h"
#include "support/index_size.h"

namespace orvex {

// Why a bound on the coupling error keeps every channel within a level, and where the
// tolerance comes from.
//
// The grid pass computes each pixel's sum with couplings K(p, q) in place of the weights
// w(p - q): K is what a unit at q, spread onto its nodes, convolved with the node weights
// and read back at p's nodes, gives. Its appearance error is therefore
//   sum over q of R(I(p) - I(q)) * (K(p, q) - w(p - q)) / (255 * W(p)),
// at most |R|max / 255 (1 for Sign, a little over for Slope) times E(p) = sum over q of
// |K - w| / W(p). Tone scaling turns an appearance error into level errors of 256 / (the
// channel's largest appearance) times it at most, and the largest appearance moves as
// much, so a level moves by at most about 512 E / (largest appearance).
//
// That worst case needs a picture whose responses line up with the sign of every
// coupling error, which no photograph has: the errors lie mostly in a ring around each
// pixel where the grid has moved weight outward, and a photograph's responses there are
// partly of either sign. What pictures do realise was measured (bench/grid_cell_study on
// photographs, a soft gradient with noise and random noise, Sign and Slope 1 .. 20, both
// scalings with gray kept or not, Alfa 0.001 .. 0.05, cells around the rule's): the
// largest level difference before rounding stayed below 370 E in every case, 100 .. 230 E
// for Slope 5 and up to 370 E for Sign on dense texture. With E <= 2e-3 that is at most
// 0.74, so rounding keeps every channel within one level; the first two-level
// differences appeared at E = 7e-3, the first unrounded ones of 0.9 at E = 3.5e-3.
//
// E itself is computed here rather than modelled, for the pixel where it is largest: on
// a node (its couplings are then the bilinear interpolation of the node weights; a pixel
// between nodes averages neighbouring interpolations and errs less, by a quarter to a
// half on the cases measured) in the middle of the picture (a pixel near an edge loses
// partners, and their errors, from the same side as its weight sum).
// Two parts dominate it. The smooth far part errs by about (cell * Alfa)^2 times a
// small constant once the node weights are prefiltered (grid_kernel.h). The peak of the
// weights within a few pixels of the origin - the Gaussian term e^(-Alfa d^2), about
// 1 / sqrt(2 Alfa) pixels wide, and the cone of e^(-Alfa d) - cannot be resolved by
// cells wider than it, and its share of the weight sum grows as the picture shrinks
// below 1 / Alfa: that is why the rule depends on the picture's size as well as on Alfa
// (at Alfa 0.002 a 600 x 400 picture allows cells of 18 pixels, a 12-megapixel one 34;
// at the default 0.01, 9 and 10). As Alfa falls both parts vanish (Alfa 0 makes every
// weight 1, which any grid reproduces exactly) and the size caps take over; as Alfa
// grows the cell shrinks, and above Alfa 0.053 not even a cell of 2 pixels keeps E within
// the tolerance: the weights then reach a few dozen pixels, and the pass goes to the
// spectral engine.
//
// E grows with the cell size (checked over 2 .. 64 across Alfa 0 .. 0.06), so the
// largest fitting cell is found by doubling and bisection.

namespace {

// The weight formula in double (distance_table.h), for judging a grid: its last bits do
// not matter here, only that the engine and the memory estimate judge alike.
double Weight(int dx, int dy, double alfa) {
  const double d = std::hypot(static_cast<double>(dx), static_cast<double>(dy));
  return 0.5 * (std::exp(-alfa * d * d) + std::exp(-alfa * d));
}

// The width of the Gaussian term, capped: beyond this many pixels the weights are smooth
// at any Alfa.
int PeakWidth(double alfa) {
  const double spread =
      alfa > 0 ? 1.0 / std::sqrt(2.0 * alfa) : std::numeric_limits<double>::infinity();
  return static_cast<int>(std::ceil(std::min(4.0 * spread, 256.0)));
}

// Offsets along one axis from the middle pixel out to `half`: every one within `window`,
// then one in `stride` standing for its neighbours, with how many it stands for.
struct AxisSamples {
  std::vector<int> offsets;
  std::vector<double> counts;  // both signs counted
};

AxisSamples SampleAxis(int half, int window, int stride) {
  AxisSamples samples;
  for (int d = 0; d <= std::min(half, window); ++d) {
    samples.offsets.push_back(d);
    samples.counts.push_back(d > 0 ? 2.0 : 1.0);
  }
  for (int first = window + 1; first <= half; first += stride) {
    const int count = std::min(stride, half - first + 1);
    samples.offsets.push_back(first + count / 2);
    samples.counts.push_back(2.0 * count);
  }
  return samples;
}

// Judges grids for one picture and Alfa: the weights around the middle pixel, computed
// once, and that pixel's weight sum.
class CouplingJudge {
 public:
  CouplingJudge(int width, int height, double alfa)
      : alfa_(alfa), half_x_((width - 1) / 2), half_y_((height - 1) / 2) {
    sum_ = MiddleWeightSum();
  }

  // The summed |coupling - weight| of the middle pixel, on node (0, 0), for a grid of
  // `cell` pixels: its coupling to the partner at (dx, dy) interpolates the node weights
  // bilinearly. Even in both directions: one quadrant, counted four times.
  double Error(int cell) {
    const int window_x = std::min(Window(cell), half_x_);
    const int window_y = std::min(Window(cell), half_y_);
    Cover(window_x, window_y);
    const Plane<double> nodes = PrefilteredNodeWeights(
        [this](int dx, int dy) {
          return dx <= extent_x_ && dy <= extent_y_ ? weights_[Index(dx, dy)]
                                                    : Weight(dx, dy, alfa_);
        },
        cell, window_x / cell + 1, window_y / cell + 1);
    double error = 0;
    for (int dx = 0; dx <= window_x; ++dx) {
      const int i = dx / cell;
      const double t = static_cast<double>(dx % cell) / cell;
      const double copies = dx > 0 ? 2.0 : 1.0;
      for (int dy = 0; dy <= window_y; ++dy) {
        if (dx == 0 && dy == 0) continue;
        const int j = dy / cell;
        const double u = static_cast<double>(dy % cell) / cell;
        const double coupling = (1 - t) * ((1 - u) * nodes.at(i, j) + u * nodes.at(i, j + 1)) +
                                t * ((1 - u) * nodes.at(i + 1, j) + u * nodes.at(i + 1, j + 1));
        error += copies * (dy > 0 ? 2.0 : 1.0) * std::fabs(coupling - weights_[Index(dx, dy)]);
      }
    }
    return error;
  }

  double Sum() const { return sum_; }

 private:
  // Only a few cells around the pixel and the peak's width err enough to count.
  int Window(int cell) const { return 3 * cell + PeakWidth(alfa_); }
  std::size_t Index(int dx, int dy) const { return Size(dx) * Size(extent_y_ + 1) + Size(dy); }

  // The quadrant's weights out to at least (x, y), made as the cells tried grow rather
  // than for the largest cell at once: most pictures stop at a tenth of its window's
  // area, and a job asks for its cell several times.
  void Cover(int x, int y) {
    if (x <= extent_x_ && y <= extent_y_) return;
    const int old_x = extent_x_;
    const int old_y = extent_y_;
    std::vector<double> old = std::move(weights_);
    extent_x_ = std::max(x, extent_x_);
    extent_y_ = std::max(y, extent_y_);
    weights_.assign(Size(extent_x_ + 1) * Size(extent_y_ + 1), 0.0);
    for (int dx = 0; dx <= extent_x_; ++dx)
      for (int dy = 0; dy <= extent_y_; ++dy)
        weights_[Index(dx, dy)] = dx <= old_x && dy <= old_y ? old[Size(dx) * Size(old_y + 1) + Size(dy)]
                                                             : Weight(dx, dy, alfa_);
  }

  // Every offset within the peak and a few pixels beyond, then one offset in a quarter
  // of that along each axis for its neighbours, out to where the weights fall below
  // 1e-7 (they are smooth there; the sum comes out within about 1e-3, which only shifts
  // the tolerance as much).
  double MiddleWeightSum() const {
    const int window = PeakWidth(alfa_) + 8;
    const int stride = std::max(1, window / 4);
    const int reach =
        alfa_ > 0 ? static_cast<int>(std::min(1e9, 16.2 / alfa_)) : std::numeric_limits<int>::max();
    const AxisSamples xs = SampleAxis(std::min(half_x_, reach), window, stride);
    const AxisSamples ys = SampleAxis(std::min(half_y_, reach), window, stride);
    double sum = 0;
    for (std::size_t a = 0; a < xs.offsets.size(); ++a)
      for (std::size_t b = 0; b < ys.offsets.size(); ++b)
        if (a > 0 || b > 0)
          sum += xs.counts[a] * ys.counts[b] * Weight(xs.offsets[a], ys.offsets[b], alfa_);
    return sum;
  }

  double alfa_;
  int half_x_;
  int half_y_;
  int extent_x_ = -1;
  int extent_y_ = -1;
  std::vector<double> weights_;  // the quadrant around the middle pixel
  double sum_ = 0;
};

}  // namespace

double AlfaOfNearestWeight(float nearest_weight) {
  if (!(nearest_weight > 0.0f)) return std::numeric_limits<double>::infinity();
  return -std::log(static_cast<double>(nearest_weight));
}

double GridCouplingError(int width, int height, double alfa, int cell) {
  CouplingJudge judge(width, height, alfa);
  return judge.Sum() > 0 ? judge.Error(cell) / judge.Sum()
                         : std::numeric_limits<double>::infinity();
}

std::optional<int> GridCellSize(int width, int height, double alfa) {
  if (!(alfa >= 0 && std::isfinite(alfa))) return std::nullopt;
  const int largest = std::min(kLargestGridCell, std::min(width, height) / 4);
  if (largest < 2) return std::nullopt;
  CouplingJudge judge(width, height, alfa);
  const auto fits = [&](int cell) {
    return judge.Error(cell) <= kGridCouplingTolerance * judge.Sum();
  };
  if (!fits(2)) return std::nullopt;
  // Doubling first keeps the windows small where small cells are all that fit.
  int good = 2;
  int bad = largest + 1;
  while (good < largest) {
    const int next = std::min(2 * good, largest);
    if (!fits(next)) {
      bad = next;
      break;
    }
    good = next;
  }
  while (bad - good > 1) {
    const int middle = good + (bad - good) / 2;
    if (fits(middle))
      good = middle;
    else
      bad = middle;
  }
  return good;
}

}  // namespace orvex
