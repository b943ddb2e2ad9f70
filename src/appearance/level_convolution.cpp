#include "appearance/level_convolution.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <utility>

namespace orvex {
namespace {

constexpr int kColumnsPerChunk = SpectralGeometry::kColumnsPerChunk;
constexpr int kRowsPerChunk = SpectralGeometry::kRowsPerChunk;

template <typename Handle>
Handle Checked(Handle plan) {
  // FFTW refuses a plan only for transforms it does not support, never for these.
  if (!plan) throw std::logic_error("FFTW returned no plan for a supported transform");
  return plan;
}

std::size_t Size(int n) { return static_cast<std::size_t>(n); }

// The transform of the weights |dx| <= reach_x, |dy| <= reach_y mirrored around the
// origin at offsets modulo the padded size. Mirrored like that, with even padded lengths,
// the kernel's discrete Fourier transform is real and equals the type-I cosine transform
// of its first quadrant (frequencies 0 .. padded / 2 in each direction, the others their
// mirror images). Computed in double whatever precision the levels use (the kernel is
// transformed once, the levels hundreds of times) and scaled by 1 / size so that the
// inverse transforms come out normalised.
template <typename Real>
std::vector<Real> KernelSpectrum(const SpectralGeometry& g, const DistanceTable& weights,
                                 std::string& plan_description) {
  const int quadrant_x = g.padded_x / 2 + 1;
  const int quadrant_y = g.rows;
  const std::size_t quadrant_size = Size(quadrant_x) * Size(quadrant_y);
  FftwBuffer<double> buffer = FftwBuffer<double>::ForReals(quadrant_size);
  double* quadrant = buffer.real();
  FftwPlan<double> plan;
  {
    std::lock_guard lock(FftwPlannerLock());
    plan = FftwPlan<double>(Checked(fftw_plan_r2r_2d(quadrant_x, quadrant_y, quadrant, quadrant,
                                                     FFTW_REDFT00, FFTW_REDFT00, FFTW_ESTIMATE)));
    plan_description = DescribePlan<double>(plan.get());
  }
  std::fill(quadrant, quadrant + quadrant_size, 0.0);
  for (int dx = 0; dx <= g.reach_x; ++dx) {
    const float* column = weights.column(dx);
    double* out = quadrant + Size(dx) * Size(quadrant_y);
    for (int dy = 0; dy <= g.reach_y; ++dy) out[dy] = static_cast<double>(column[dy]);
  }
  quadrant[0] = 0.0;  // the self pair
  fftw_execute(plan.get());

  std::vector<Real> spectrum(quadrant_size);
  const double scale = 1.0 / (static_cast<double>(g.padded_x) * static_cast<double>(g.padded_y));
  for (int x = 0; x < quadrant_x; ++x)
    for (int k = 0; k < quadrant_y; ++k)
      spectrum[Size(k) * Size(quadrant_x) + Size(x)] =
          static_cast<Real>(quadrant[Size(x) * Size(quadrant_y) + Size(k)] * scale);
  return spectrum;
}

}  // namespace

template <typename Real>
LevelConvolution<Real>::Workspace::Workspace(const SpectralGeometry& geometry)
    : spectrum(geometry.ColumnSpectraCount()), rows(Size(kRowsPerChunk) * Size(geometry.padded_x)) {}

template <typename Real>
LevelConvolution<Real>::LevelConvolution(const SpectralGeometry& geometry,
                                         const DistanceTable& weights, bool measure_x,
                                         Workspace& planning_space)
    : geometry_(geometry) {
  const SpectralGeometry& g = geometry_;
  const unsigned x_flags = measure_x ? FFTW_MEASURE : FFTW_ESTIMATE;
  Complex* c = planning_space.spectrum.complex();
  Real* r = planning_space.spectrum.real();
  Complex* rows = planning_space.rows.complex();
  const int stride = g.column_stride;
  {
    std::lock_guard lock(FftwPlannerLock());
    forward_y_ = FftwPlan<Real>(
        Checked(Api::ManyR2C(g.padded_y, kColumnsPerChunk, r, 2 * stride, c, stride, FFTW_ESTIMATE)));
    inverse_y_ = FftwPlan<Real>(
        Checked(Api::ManyC2R(g.padded_y, kColumnsPerChunk, c, stride, r, 2 * stride, FFTW_ESTIMATE)));
    forward_x_ = FftwPlan<Real>(Checked(
        Api::ManyC2C(g.padded_x, kRowsPerChunk, rows, 1, g.padded_x, FFTW_FORWARD, x_flags)));
    inverse_x_ = FftwPlan<Real>(Checked(
        Api::ManyC2C(g.padded_x, kRowsPerChunk, rows, 1, g.padded_x, FFTW_BACKWARD, x_flags)));
    plan_descriptions_ = {{"forward along y", DescribePlan<Real>(forward_y_.get())},
                          {"inverse along y", DescribePlan<Real>(inverse_y_.get())},
                          {"forward along x", DescribePlan<Real>(forward_x_.get())},
                          {"inverse along x", DescribePlan<Real>(inverse_x_.get())}};
  }
  std::string kernel_plan;
  kernel_spectrum_ = KernelSpectrum<Real>(g, weights, kernel_plan);
  plan_descriptions_.push_back({"kernel", std::move(kernel_plan)});
}

template <typename Real>
void LevelConvolution<Real>::ForwardColumns(const std::uint8_t* levels, int level,
                                            Workspace& space, int first) const {
  const SpectralGeometry& g = geometry_;
  const int count = std::min(kColumnsPerChunk, g.width - first);
  const std::size_t real_stride = 2 * Size(g.column_stride);
  Real* real = space.spectrum.real() + Size(first) * real_stride;
  for (int i = 0; i < kColumnsPerChunk; ++i) {
    Real* column = real + Size(i) * real_stride;
    const int image_rows = i < count ? g.height : 0;
    if (image_rows > 0) {
      const std::uint8_t* column_levels = levels + Size(first + i) * Size(g.height);
      for (int y = 0; y < image_rows; ++y) column[y] = column_levels[y] == level ? Real{1} : Real{0};
    }
    std::fill(column + image_rows, column + g.padded_y, Real{0});
  }
  Api::ExecuteR2C(forward_y_.get(), real, space.spectrum.complex() + Size(first) * Size(g.column_stride));
}

template <typename Real>
void LevelConvolution<Real>::FilterRows(Workspace& space, int first) const {
  const SpectralGeometry& g = geometry_;
  const int count = std::min(kRowsPerChunk, g.rows - first);
  const std::size_t stride = Size(g.column_stride);
  const std::size_t length = Size(g.padded_x);
  Complex* spectrum = space.spectrum.complex() + first;
  Complex* rows = space.rows.complex();

  // Rows k = first .. first + count - 1 of the image columns; the padding columns are zero.
  for (int x = 0; x < g.width; ++x) {
    const Complex* from = spectrum + Size(x) * stride;
    for (int k = 0; k < count; ++k) {
      rows[Size(k) * length + Size(x)][0] = from[k][0];
      rows[Size(k) * length + Size(x)][1] = from[k][1];
    }
  }
  for (int k = 0; k < count; ++k)
    std::fill_n(&rows[Size(k) * length + Size(g.width)][0], 2 * (length - Size(g.width)), Real{0});
  for (int k = count; k < kRowsPerChunk; ++k) std::fill_n(&rows[Size(k) * length][0], 2 * length, Real{0});

  Api::ExecuteC2C(forward_x_.get(), rows, rows);
  const int half = g.padded_x / 2;
  for (int k = 0; k < count; ++k) {
    Complex* row = rows + Size(k) * length;
    const Real* factors = kernel_spectrum_.data() + Size(first + k) * Size(half + 1);
    for (int x = 0; x <= half; ++x) {
      row[x][0] *= factors[x];
      row[x][1] *= factors[x];
    }
    for (int x = half + 1; x < g.padded_x; ++x) {
      row[x][0] *= factors[g.padded_x - x];
      row[x][1] *= factors[g.padded_x - x];
    }
  }
  Api::ExecuteC2C(inverse_x_.get(), rows, rows);

  // Only the image columns are transformed back along y and read.
  for (int x = 0; x < g.width; ++x) {
    Complex* to = spectrum + Size(x) * stride;
    for (int k = 0; k < count; ++k) {
      to[k][0] = rows[Size(k) * length + Size(x)][0];
      to[k][1] = rows[Size(k) * length + Size(x)][1];
    }
  }
}

template <typename Real>
void LevelConvolution<Real>::InverseColumns(const std::uint8_t* levels, const double* response,
                                            Workspace& space, double* sums, int first) const {
  const SpectralGeometry& g = geometry_;
  const int count = std::min(kColumnsPerChunk, g.width - first);
  const std::size_t real_stride = 2 * Size(g.column_stride);
  Real* real = space.spectrum.real() + Size(first) * real_stride;
  Api::ExecuteC2R(inverse_y_.get(), space.spectrum.complex() + Size(first) * Size(g.column_stride), real);
  for (int i = 0; i < count; ++i) {
    const Real* column = real + Size(i) * real_stride;
    const std::size_t offset = Size(first + i) * Size(g.height);
    const std::uint8_t* column_levels = levels + offset;
    double* column_sums = sums + offset;
    for (int y = 0; y < g.height; ++y)
      column_sums[y] += response[column_levels[y]] * static_cast<double>(column[y]);
  }
}

template <typename Real>
bool LevelConvolution<Real>::Accumulate(const std::uint8_t* levels, int level,
                                        const double* response, Workspace& space, double* sums,
                                        const CancellationToken& cancel) const {
  const SpectralGeometry& g = geometry_;
  for (int first = 0; first < g.width; first += kColumnsPerChunk) {
    if (cancel.IsCancelled()) return false;
    ForwardColumns(levels, level, space, first);
  }
  for (int first = 0; first < g.rows; first += kRowsPerChunk) {
    if (cancel.IsCancelled()) return false;
    FilterRows(space, first);
  }
  for (int first = 0; first < g.width; first += kColumnsPerChunk) {
    if (cancel.IsCancelled()) return false;
    InverseColumns(levels, response, space, sums, first);
  }
  return true;
}

template class LevelConvolution<float>;
template class LevelConvolution<double>;

}  // namespace orvex
