#include "appearance/padded_convolution.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <utility>

#include "support/index_size.h"

namespace orvex {
namespace {

constexpr int kColumnsPerChunk = SpectralGeometry::kColumnsPerChunk;
constexpr int kRowsPerChunk = SpectralGeometry::kRowsPerChunk;

// Every plan executes without allocating. FFTW's buffered algorithms allocate a buffer
// at each execution, a malloc per chunk on every thread: under an address-space limit
// each one costs failed mmap calls (glibc tries to give the thread a heap of its own),
// and should one fail, FFTW aborts the process. FFTW's estimates choose them for the
// in-place transforms of most lengths here, 7-smooth or not; and with buffering ruled
// out, in-place transforms of lengths such as 686 = 2 * 7^3 have no fast plan left, so
// that FFTW falls back on in-place transposes of non-square matrices, which allocate as
// well. Out of place it needs neither: every transform reads one array and writes
// another, and may overwrite what it reads (nothing reads it again). FFTW_NO_BUFFERING
// keeps a measured plan from choosing a buffered algorithm where one happens to time
// faster. tests/fftw_plans_test.cpp checks the plans of every padded length.
constexpr unsigned kAllocationFreeFlags = FFTW_NO_BUFFERING | FFTW_DESTROY_INPUT;

template <typename Handle>
Handle Checked(Handle plan) {
  // FFTW refuses a plan only for transforms it does not support, never for these.
  if (!plan) throw std::logic_error("FFTW returned no plan for a supported transform");
  return plan;
}

// Real transforms of real lines that are even about their start (a[j] == a[length - j]),
// a few lines at a time: the spectrum of such a line is real, and equals the type-I
// cosine transform of its first half. FFTW's own cosine transforms allocate a buffer at
// every execution; this does the same work without.
class EvenLineTransform {
 public:
  static constexpr int kLines = 8;

  explicit EvenLineTransform(int length)
      : length_(length),
        half_(length / 2),
        lines_(FftwBuffer<double>::ForReals(Size(kLines) * Size(length))),
        spectra_(Size(kLines) * Size(length / 2 + 1)) {
    std::lock_guard lock(FftwPlannerLock());
    plan_ = FftwPlan<double>(Checked(Fftw<double>::ManyR2C(length_, kLines, lines_.real(), length_,
                                                           spectra_.complex(), half_ + 1,
                                                           FFTW_ESTIMATE | kAllocationFreeFlags)));
    description_ = DescribePlan<double>(plan_.get());
  }

  // Line i at 0 .. length / 2, zero wherever it is not written.
  double* line(int i) { return lines_.real() + Size(i) * Size(length_); }
  void Clear() { std::fill_n(lines_.real(), Size(kLines) * Size(length_), 0.0); }

  // Mirrors every line's values at 1 .. `given` - 1 (less than length / 2) to the end
  // and transforms them; the lines must be cleared and written again for the next chunk.
  void Transform(int given) {
    for (int i = 0; i < kLines; ++i) {
      double* values = line(i);
      for (int j = 1; j < given; ++j) values[length_ - j] = values[j];
    }
    fftw_execute(plan_.get());
  }

  // Frequency k = 0 .. length / 2 of line i.
  double spectrum(int i, int k) {
    return spectra_.complex()[Size(i) * Size(half_ + 1) + Size(k)][0];
  }

  const std::string& description() const { return description_; }

 private:
  int length_;
  int half_;
  FftwBuffer<double> lines_;
  FftwBuffer<double> spectra_;
  FftwPlan<double> plan_;
  std::string description_;
};

// The transform of the weights |dx| <= reach_x, |dy| <= reach_y mirrored around the
// origin at offsets modulo the padded size. Mirrored like that, with even padded lengths,
// the kernel is real and even in both directions, and so is its discrete Fourier
// transform: its first quadrant (frequencies 0 .. padded / 2 in each direction) is all
// there is to keep. Transformed along y first, where the columns beyond reach_x are
// zero and so are their transforms, then along x. Computed in double whatever precision
// the levels use (the kernel is transformed once, the levels hundreds of times) and
// scaled by 1 / size so that the inverse transforms come out normalised.
template <typename Real>
std::vector<Real> KernelSpectrum(const SpectralGeometry& g, const Plane<float>& weights,
                                 bool drop_origin, std::string& along_y_plan,
                                 std::string& along_x_plan) {
  constexpr int kLines = EvenLineTransform::kLines;
  const int columns = g.reach_x + 1;
  const int quadrant_x = g.padded_x / 2 + 1;

  // Column dx transformed along y, at frequencies k = 0 .. rows - 1.
  std::vector<double> along_y(Size(columns) * Size(g.rows));
  {
    EvenLineTransform transform(g.padded_y);
    along_y_plan = transform.description();
    for (int first = 0; first < columns; first += kLines) {
      const int count = std::min(kLines, columns - first);
      transform.Clear();
      for (int i = 0; i < count; ++i) {
        const float* column = weights.column(first + i);
        double* line = transform.line(i);
        for (int dy = 0; dy <= g.reach_y; ++dy) line[dy] = static_cast<double>(column[dy]);
      }
      if (first == 0 && drop_origin) transform.line(0)[0] = 0.0;
      transform.Transform(g.reach_y + 1);
      for (int i = 0; i < count; ++i) {
        double* out = along_y.data() + Size(first + i) * Size(g.rows);
        for (int k = 0; k < g.rows; ++k) out[k] = transform.spectrum(i, k);
      }
    }
  }

  std::vector<Real> spectrum(Size(quadrant_x) * Size(g.rows));
  const double scale = 1.0 / (static_cast<double>(g.padded_x) * static_cast<double>(g.padded_y));
  EvenLineTransform transform(g.padded_x);
  along_x_plan = transform.description();
  for (int first = 0; first < g.rows; first += kLines) {
    const int count = std::min(kLines, g.rows - first);
    transform.Clear();
    // Column by column, the chunk's frequencies lie side by side.
    for (int dx = 0; dx < columns; ++dx) {
      const double* in = along_y.data() + Size(dx) * Size(g.rows) + Size(first);
      for (int i = 0; i < count; ++i) transform.line(i)[dx] = in[i];
    }
    transform.Transform(columns);
    for (int i = 0; i < count; ++i) {
      Real* out = spectrum.data() + Size(first + i) * Size(quadrant_x);
      for (int x = 0; x < quadrant_x; ++x)
        out[x] = static_cast<Real>(transform.spectrum(i, x) * scale);
    }
  }
  return spectrum;
}

}  // namespace

template <typename Real>
PaddedConvolution<Real>::Workspace::Workspace(const SpectralGeometry& geometry)
    : spectrum(geometry.ColumnSpectraCount()),
      columns(Size(kColumnsPerChunk) * Size(geometry.column_stride)),
      rows(Size(kRowsPerChunk) * Size(geometry.padded_x)),
      row_spectra(Size(kRowsPerChunk) * Size(geometry.padded_x)) {}

template <typename Real>
std::size_t PaddedConvolution<Real>::WorkspaceBytes(const SpectralGeometry& geometry) {
  return (geometry.ColumnSpectraCount() + Size(kColumnsPerChunk) * Size(geometry.column_stride) +
          2 * Size(kRowsPerChunk) * Size(geometry.padded_x)) *
         sizeof(Complex);
}

template <typename Real>
PaddedConvolution<Real>::PaddedConvolution(const SpectralGeometry& geometry,
                                           const Plane<float>& kernel, Origin origin,
                                           bool measure_x, Workspace& planning_space)
    : geometry_(geometry) {
  const SpectralGeometry& g = geometry_;
  const unsigned y_flags = FFTW_ESTIMATE | kAllocationFreeFlags;
  const unsigned x_flags = (measure_x ? FFTW_MEASURE : FFTW_ESTIMATE) | kAllocationFreeFlags;
  Complex* spectrum = planning_space.spectrum.complex();
  Real* columns = planning_space.columns.real();
  Complex* rows = planning_space.rows.complex();
  Complex* row_spectra = planning_space.row_spectra.complex();
  const int stride = g.column_stride;
  {
    std::lock_guard lock(FftwPlannerLock());
    forward_y_ = FftwPlan<Real>(Checked(Api::ManyR2C(g.padded_y, kColumnsPerChunk, columns,
                                                     2 * stride, spectrum, stride, y_flags)));
    inverse_y_ = FftwPlan<Real>(Checked(Api::ManyC2R(g.padded_y, kColumnsPerChunk, spectrum, stride,
                                                     columns, 2 * stride, y_flags)));
    forward_x_ = FftwPlan<Real>(Checked(Api::ManyC2C(g.padded_x, kRowsPerChunk, rows, row_spectra,
                                                     g.padded_x, FFTW_FORWARD, x_flags)));
    inverse_x_ = FftwPlan<Real>(Checked(Api::ManyC2C(g.padded_x, kRowsPerChunk, row_spectra, rows,
                                                     g.padded_x, FFTW_BACKWARD, x_flags)));
    plan_descriptions_ = {{"forward along y", DescribePlan<Real>(forward_y_.get())},
                          {"inverse along y", DescribePlan<Real>(inverse_y_.get())},
                          {"forward along x", DescribePlan<Real>(forward_x_.get())},
                          {"inverse along x", DescribePlan<Real>(inverse_x_.get())}};
  }
  std::string kernel_y_plan;
  std::string kernel_x_plan;
  kernel_spectrum_ =
      KernelSpectrum<Real>(g, kernel, origin == Origin::Dropped, kernel_y_plan, kernel_x_plan);
  plan_descriptions_.push_back({"kernel along y", std::move(kernel_y_plan)});
  plan_descriptions_.push_back({"kernel along x", std::move(kernel_x_plan)});
}

template <typename Real>
void PaddedConvolution<Real>::ForwardColumns(Workspace& space, int first, bool any_nonzero) const {
  const SpectralGeometry& g = geometry_;
  Complex* spectrum = space.spectrum.complex() + Size(first) * Size(g.column_stride);
  if (!any_nonzero) {
    std::fill_n(&spectrum[0][0], 2 * Size(kColumnsPerChunk) * Size(g.column_stride), Real{0});
    return;
  }
  const int count = std::min(kColumnsPerChunk, g.width - first);
  const std::size_t real_stride = 2 * Size(g.column_stride);
  Real* columns = space.columns.real();
  for (int i = 0; i < kColumnsPerChunk; ++i) {
    Real* column = columns + Size(i) * real_stride;
    std::fill(column + (i < count ? g.height : 0), column + g.padded_y, Real{0});
  }
  Api::ExecuteR2C(forward_y_.get(), columns, spectrum);
}

template <typename Real>
void PaddedConvolution<Real>::FilterRows(Workspace& space, int first) const {
  const SpectralGeometry& g = geometry_;
  const int count = std::min(kRowsPerChunk, g.rows - first);
  const std::size_t stride = Size(g.column_stride);
  const std::size_t length = Size(g.padded_x);
  Complex* spectrum = space.spectrum.complex() + first;
  Complex* rows = space.rows.complex();
  Complex* row_spectra = space.row_spectra.complex();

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

  Api::ExecuteC2C(forward_x_.get(), rows, row_spectra);
  const int half = g.padded_x / 2;
  for (int k = 0; k < count; ++k) {
    Complex* row = row_spectra + Size(k) * length;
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
  Api::ExecuteC2C(inverse_x_.get(), row_spectra, rows);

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
void PaddedConvolution<Real>::InverseColumns(Workspace& space, int first) const {
  const SpectralGeometry& g = geometry_;
  Api::ExecuteC2R(inverse_y_.get(), space.spectrum.complex() + Size(first) * Size(g.column_stride),
                  space.columns.real());
}

template class PaddedConvolution<float>;
template class PaddedConvolution<double>;

}  // namespace orvex
