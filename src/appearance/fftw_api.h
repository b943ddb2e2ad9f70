#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include <fftw3.h>

namespace orvex {

// FFTW's planner (plan creation and destruction, wisdom) keeps process-wide state and is
// not thread-safe; every call into it holds this lock. Executing a plan is thread-safe.
std::mutex& FftwPlannerLock();

// One precision of FFTW behind one name, so that the spectral engine is written once.
template <typename Real>
struct Fftw;

template <>
struct Fftw<float> {
  using Complex = fftwf_complex;
  using PlanHandle = fftwf_plan;
  static void Destroy(PlanHandle p) { fftwf_destroy_plan(p); }
  static PlanHandle ManyR2C(int n, int howmany, float* in, int idist, Complex* out, int odist,
                            unsigned flags) {
    return fftwf_plan_many_dft_r2c(1, &n, howmany, in, nullptr, 1, idist, out, nullptr, 1, odist,
                                   flags);
  }
  static PlanHandle ManyC2R(int n, int howmany, Complex* in, int idist, float* out, int odist,
                            unsigned flags) {
    return fftwf_plan_many_dft_c2r(1, &n, howmany, in, nullptr, 1, idist, out, nullptr, 1, odist,
                                   flags);
  }
  static PlanHandle ManyC2C(int n, int howmany, Complex* in, Complex* out, int dist, int sign,
                            unsigned flags) {
    return fftwf_plan_many_dft(1, &n, howmany, in, nullptr, 1, dist, out, nullptr, 1, dist, sign,
                               flags);
  }
  static void ExecuteR2C(PlanHandle p, float* in, Complex* out) { fftwf_execute_dft_r2c(p, in, out); }
  static void ExecuteC2R(PlanHandle p, Complex* in, float* out) { fftwf_execute_dft_c2r(p, in, out); }
  static void ExecuteC2C(PlanHandle p, Complex* in, Complex* out) { fftwf_execute_dft(p, in, out); }
  static char* Print(PlanHandle p) { return fftwf_sprint_plan(p); }
};

template <>
struct Fftw<double> {
  using Complex = fftw_complex;
  using PlanHandle = fftw_plan;
  static void Destroy(PlanHandle p) { fftw_destroy_plan(p); }
  static PlanHandle ManyR2C(int n, int howmany, double* in, int idist, Complex* out, int odist,
                            unsigned flags) {
    return fftw_plan_many_dft_r2c(1, &n, howmany, in, nullptr, 1, idist, out, nullptr, 1, odist,
                                  flags);
  }
  static PlanHandle ManyC2R(int n, int howmany, Complex* in, int idist, double* out, int odist,
                            unsigned flags) {
    return fftw_plan_many_dft_c2r(1, &n, howmany, in, nullptr, 1, idist, out, nullptr, 1, odist,
                                  flags);
  }
  static PlanHandle ManyC2C(int n, int howmany, Complex* in, Complex* out, int dist, int sign,
                            unsigned flags) {
    return fftw_plan_many_dft(1, &n, howmany, in, nullptr, 1, dist, out, nullptr, 1, dist, sign,
                              flags);
  }
  static void ExecuteR2C(PlanHandle p, double* in, Complex* out) { fftw_execute_dft_r2c(p, in, out); }
  static void ExecuteC2R(PlanHandle p, Complex* in, double* out) { fftw_execute_dft_c2r(p, in, out); }
  static void ExecuteC2C(PlanHandle p, Complex* in, Complex* out) { fftw_execute_dft(p, in, out); }
  static char* Print(PlanHandle p) { return fftw_sprint_plan(p); }
};

// FFTW's own text for a plan: the algorithms (FFTW's "solvers") it chose, nested as they
// run, e.g. "(dft-ct-dit/5 (dftw-direct-5/16 ...) ...)".
template <typename Real>
std::string DescribePlan(typename Fftw<Real>::PlanHandle plan) {
  const std::unique_ptr<char, decltype(&std::free)> text(Fftw<Real>::Print(plan), &std::free);
  return text ? std::string(text.get()) : std::string();
}

// Aligned memory for transforms, values left uninitialised. Large buffers are aligned to
// and advised for huge pages where the system has them: the passes along x gather a few
// values from every column, thousands of pages apart, and with 4 KiB pages the address
// translations cost more than the copying.
void* AllocateTransformMemory(std::size_t bytes);

template <typename Real>
class FftwBuffer {
 public:
  using Complex = typename Fftw<Real>::Complex;

  FftwBuffer() = default;
  explicit FftwBuffer(std::size_t complex_count)
      : data_(static_cast<Complex*>(AllocateTransformMemory(complex_count * sizeof(Complex)))),
        size_(complex_count) {}

  static FftwBuffer ForReals(std::size_t real_count) { return FftwBuffer((real_count + 1) / 2); }

  Complex* complex() { return data_.get(); }
  Real* real() { return reinterpret_cast<Real*>(data_.get()); }
  std::size_t complex_count() const { return size_; }

 private:
  struct Deleter {
    void operator()(Complex* p) const { std::free(p); }
  };
  std::unique_ptr<Complex[], Deleter> data_;
  std::size_t size_ = 0;
};

// An FFTW plan, destroyed under the planner lock.
template <typename Real>
class FftwPlan {
 public:
  using Handle = typename Fftw<Real>::PlanHandle;

  FftwPlan() = default;
  explicit FftwPlan(Handle handle) : handle_(handle) {}
  FftwPlan(FftwPlan&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
  FftwPlan& operator=(FftwPlan&& other) noexcept {
    if (this != &other) {
      Reset();
      handle_ = other.handle_;
      other.handle_ = nullptr;
    }
    return *this;
  }
  FftwPlan(const FftwPlan&) = delete;
  FftwPlan& operator=(const FftwPlan&) = delete;
  ~FftwPlan() { Reset(); }

  Handle get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  void Reset() {
    if (!handle_) return;
    std::lock_guard lock(FftwPlannerLock());
    Fftw<Real>::Destroy(handle_);
    handle_ = nullptr;
  }

  Handle handle_ = nullptr;
};

}  // namespace orvex
