#include "appearance/grid_convolution.h"

#include <algorithm>
#include <stdexcept>

namespace orvex {
namespace {

constexpr int kColumnsPerChunk = SpectralGeometry::kColumnsPerChunk;
constexpr int kRowsPerChunk = SpectralGeometry::kRowsPerChunk;

std::size_t Size(int n) { return static_cast<std::size_t>(n); }

template <typename Handle>
Handle Checked(Handle plan) {
  // FFTW refuses a plan only for transforms it does not support, never for these.
  if (!plan) throw std::logic_error("FFTW returned no plan for a supported transform");
  return plan;
}

std::size_t QuadrantSize(const SpectralGeometry& g) {
  return Size(g.padded_x / 2 + 1) * Size(g.rows);
}

}  // namespace

GridPlans MakeGridPlans(const SpectralGeometry& g, GridConvolution::Workspace& space,
                        double* kernel_quadrant) {
  using Api = Fftw<float>;
  // Estimated, not measured: on the grid's small transforms measuring costs more than
  // it saves, and the lengths are products of 2, 3, 5 and 7, which FFTW's codelets
  // cover.
  constexpr unsigned kFlags = FFTW_ESTIMATE;
  Api::Complex* c = space.spectrum.complex();
  float* r = space.spectrum.real();
  Api::Complex* rows = space.rows.complex();
  const int stride = g.column_stride;
  GridPlans plans;
  std::lock_guard lock(FftwPlannerLock());
  plans.forward_y = FftwPlan<float>(
      Checked(Api::ManyR2C(g.padded_y, kColumnsPerChunk, r, 2 * stride, c, stride, kFlags)));
  plans.inverse_y = FftwPlan<float>(
      Checked(Api::ManyC2R(g.padded_y, kColumnsPerChunk, c, stride, r, 2 * stride, kFlags)));
  plans.forward_x = FftwPlan<float>(
      Checked(Api::ManyC2C(g.padded_x, kRowsPerChunk, rows, 1, g.padded_x, FFTW_FORWARD, kFlags)));
  plans.inverse_x = FftwPlan<float>(
      Checked(Api::ManyC2C(g.padded_x, kRowsPerChunk, rows, 1, g.padded_x, FFTW_BACKWARD, kFlags)));
  plans.kernel = FftwPlan<double>(
      Checked(fftw_plan_r2r_2d(g.padded_x / 2 + 1, g.rows, kernel_quadrant, kernel_quadrant,
                               FFTW_REDFT00, FFTW_REDFT00, kFlags)));
  return plans;
}

GridConvolution::Workspace::Workspace(const SpectralGeometry& geometry)
    : spectrum(geometry.ColumnSpectraCount()),
      rows(Size(kRowsPerChunk) * Size(geometry.padded_x)) {}

// The kernel mirrored around the origin at offsets modulo the padded size is even in both
// directions; with even padded lengths its discrete Fourier transform is real and equals
// the type-I cosine transform of its first quadrant (frequencies 0 .. padded / 2, the
// others their mirror images). Scaled by 1 / size so that the inverse transforms come
// out normalised.
GridConvolution::GridConvolution(const SpectralGeometry& geometry, const Plane<float>& kernel,
                                 Workspace& planning_space)
    : geometry_(geometry) {
  const SpectralGeometry& g = geometry_;
  const int quadrant_x = g.padded_x / 2 + 1;
  const int quadrant_y = g.rows;
  FftwBuffer<double> buffer = FftwBuffer<double>::ForReals(QuadrantSize(g));
  double* quadrant = buffer.real();
  plans_ = MakeGridPlans(g, planning_space, quadrant);

  std::fill(quadrant, quadrant + QuadrantSize(g), 0.0);
  for (int dx = 0; dx <= g.reach_x; ++dx) {
    const float* column = kernel.column(dx);
    double* out = quadrant + Size(dx) * Size(quadrant_y);
    for (int dy = 0; dy <= g.reach_y; ++dy) out[dy] = static_cast<double>(column[dy]);
  }
  fftw_execute(plans_.kernel.get());
  plans_.kernel = FftwPlan<double>();  // it would outlive its buffer

  kernel_spectrum_.resize(QuadrantSize(g));
  const double scale = 1.0 / (static_cast<double>(g.padded_x) * static_cast<double>(g.padded_y));
  for (int x = 0; x < quadrant_x; ++x)
    for (int k = 0; k < quadrant_y; ++k)
      kernel_spectrum_[Size(k) * Size(quadrant_x) + Size(x)] =
          static_cast<float>(quadrant[Size(x) * Size(quadrant_y) + Size(k)] * scale);
}

void GridConvolution::ForwardColumns(const float* nodes, Workspace& space, int first) const {
  const SpectralGeometry& g = geometry_;
  const int count = std::min(kColumnsPerChunk, g.width - first);
  const std::size_t real_stride = 2 * Size(g.column_stride);
  float* real = space.spectrum.real() + Size(first) * real_stride;
  Complex* spectrum = space.spectrum.complex() + Size(first) * Size(g.column_stride);
  // A level holds few of a photograph's node columns: a chunk without any transforms to
  // zeros.
  const float* chunk = nodes + Size(first) * Size(g.height);
  if (std::all_of(chunk, chunk + Size(count) * Size(g.height), [](float v) { return v == 0.0f; })) {
    std::fill_n(&spectrum[0][0], 2 * Size(kColumnsPerChunk) * Size(g.column_stride), 0.0f);
    return;
  }
  for (int i = 0; i < kColumnsPerChunk; ++i) {
    float* column = real + Size(i) * real_stride;
    const int node_rows = i < count ? g.height : 0;
    if (node_rows > 0) std::copy_n(nodes + Size(first + i) * Size(g.height), node_rows, column);
    std::fill(column + node_rows, column + g.padded_y, 0.0f);
  }
  Fftw<float>::ExecuteR2C(plans_.forward_y.get(), real, spectrum);
}

void GridConvolution::FilterRows(Workspace& space, int first) const {
  const SpectralGeometry& g = geometry_;
  const int count = std::min(kRowsPerChunk, g.rows - first);
  const std::size_t stride = Size(g.column_stride);
  const std::size_t length = Size(g.padded_x);
  Complex* spectrum = space.spectrum.complex() + first;
  Complex* rows = space.rows.complex();

  // Rows k = first .. first + count - 1 of the node columns; the padding columns are zero.
  for (int x = 0; x < g.width; ++x) {
    const Complex* from = spectrum + Size(x) * stride;
    for (int k = 0; k < count; ++k) {
      rows[Size(k) * length + Size(x)][0] = from[k][0];
      rows[Size(k) * length + Size(x)][1] = from[k][1];
    }
  }
  for (int k = 0; k < count; ++k)
    std::fill_n(&rows[Size(k) * length + Size(g.width)][0], 2 * (length - Size(g.width)), 0.0f);
  for (int k = count; k < kRowsPerChunk; ++k)
    std::fill_n(&rows[Size(k) * length][0], 2 * length, 0.0f);

  Fftw<float>::ExecuteC2C(plans_.forward_x.get(), rows, rows);
  const int half = g.padded_x / 2;
  for (int k = 0; k < count; ++k) {
    Complex* row = rows + Size(k) * length;
    const float* factors = kernel_spectrum_.data() + Size(first + k) * Size(half + 1);
    for (int x = 0; x <= half; ++x) {
      row[x][0] *= factors[x];
      row[x][1] *= factors[x];
    }
    for (int x = half + 1; x < g.padded_x; ++x) {
      row[x][0] *= factors[g.padded_x - x];
      row[x][1] *= factors[g.padded_x - x];
    }
  }
  Fftw<float>::ExecuteC2C(plans_.inverse_x.get(), rows, rows);

  // Only the node columns are transformed back along y and read.
  for (int x = 0; x < g.width; ++x) {
    Complex* to = spectrum + Size(x) * stride;
    for (int k = 0; k < count; ++k) {
      to[k][0] = rows[Size(k) * length + Size(x)][0];
      to[k][1] = rows[Size(k) * length + Size(x)][1];
    }
  }
}

void GridConvolution::InverseColumns(float* nodes, Workspace& space, int first) const {
  const SpectralGeometry& g = geometry_;
  const int count = std::min(kColumnsPerChunk, g.width - first);
  const std::size_t real_stride = 2 * Size(g.column_stride);
  float* real = space.spectrum.real() + Size(first) * real_stride;
  Fftw<float>::ExecuteC2R(plans_.inverse_y.get(),
                          space.spectrum.complex() + Size(first) * Size(g.column_stride), real);
  for (int i = 0; i < count; ++i)
    std::copy_n(real + Size(i) * real_stride, g.height, nodes + Size(first + i) * Size(g.height));
}

bool GridConvolution::Convolve(float* nodes, Workspace& space,
                               const CancellationToken& cancel) const {
  const SpectralGeometry& g = geometry_;
  for (int first = 0; first < g.width; first += kColumnsPerChunk) {
    if (cancel.IsCancelled()) return false;
    ForwardColumns(nodes, space, first);
  }
  for (int first = 0; first < g.rows; first += kRowsPerChunk) {
    if (cancel.IsCancelled()) return false;
    FilterRows(space, first);
  }
  for (int first = 0; first < g.width; first += kColumnsPerChunk) {
    if (cancel.IsCancelled()) return false;
    InverseColumns(nodes, space, first);
  }
  return true;
}

}  // namespace orvex
