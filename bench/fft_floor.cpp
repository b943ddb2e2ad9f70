/*
 * Times rounds of in-place FFT convolutions, one on each thread at once. The two plans are made
 * first on one buffer and then shared by the threads, each working in a buffer of its own. A
 * barrier keeps the rounds in step, and the median round is the result.
 */
#include "fft_floor.h"

#include <algorithm>
#include <barrier>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <fftw3.h>

namespace orvex::bench {
namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct FloatBuffer {
  explicit FloatBuffer(std::size_t n) : data(fftwf_alloc_real(n)) {}
  ~FloatBuffer() { fftwf_free(data); }
  FloatBuffer(const FloatBuffer&) = delete;
  FloatBuffer& operator=(const FloatBuffer&) = delete;
  float* data;
};

}  // namespace

FloorMeasurement MeasureConvolutionFloor(int padded_x, int padded_y, int threads, int rounds) {
  // An in-place real transform needs room for padded_y / 2 + 1 complex values a row. With padded_y
  // 8 that is 5, so rows lie 10 floats apart and the last 2 are padding.
  const std::size_t half = static_cast<std::size_t>(padded_y / 2 + 1);
  const std::size_t reals = 2 * half * static_cast<std::size_t>(padded_x);
  std::vector<std::unique_ptr<FloatBuffer>> buffers;
  for (int t = 0; t < threads; ++t) buffers.push_back(std::make_unique<FloatBuffer>(reals));
  std::vector<float> kernel(reals / 2, 0.5f);

  FloorMeasurement result;
  const auto plan_start = Clock::now();
  float* first = buffers.front()->data;
  auto* spectrum = reinterpret_cast<fftwf_complex*>(first);
  // FFTW_MEASURE overwrites the buffer while planning, so the image is filled in afterwards.
  // Running the plan on other buffers requires the same alignment, which fftwf_alloc_real
  // provides.
  const fftwf_plan forward = fftwf_plan_dft_r2c_2d(padded_x, padded_y, first, spectrum, FFTW_MEASURE);
  const fftwf_plan inverse = fftwf_plan_dft_c2r_2d(padded_x, padded_y, spectrum, first, FFTW_MEASURE);
  result.plan_seconds = Since(plan_start);

  // An indicator image in the unpadded quarter, as the levels give.
  const auto convolve = [&](float* data, int round) {
    // Clears what the previous round's inverse transform left, including the padding.
    std::fill(data, data + reals, 0.0f);
    for (int x = 0; x < padded_x / 2; ++x)
      for (int y = 0; y < padded_y / 2; ++y)
        data[static_cast<std::size_t>(x) * 2 * half + static_cast<std::size_t>(y)] = ((x ^ y) & 7) == round % 8 ? 1.0f : 0.0f;
    auto* c = reinterpret_cast<fftwf_complex*>(data);
    fftwf_execute_dft_r2c(forward, data, c);
    for (std::size_t k = 0; k < reals / 2; ++k) {
      c[k][0] *= kernel[k];
      c[k][1] *= kernel[k];
    }
    fftwf_execute_dft_c2r(inverse, c, data);
  };

  std::vector<double> rounds_seconds;
  std::barrier sync(threads);
  Clock::time_point round_start;
  std::vector<std::jthread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&, t] {
      for (int r = 0; r < rounds; ++r) {
        sync.arrive_and_wait();
        if (t == 0) round_start = Clock::now();
        // This second wait holds every thread until thread 0 has read the clock; the third makes
        // the round last as long as its slowest thread.
        sync.arrive_and_wait();
        convolve(buffers[static_cast<std::size_t>(t)]->data, r);
        sync.arrive_and_wait();
        if (t == 0) rounds_seconds.push_back(Since(round_start));
      }
    });
  // Joins the threads, which must be done with the plans and the times before either is touched
  // below.
  pool.clear();
  fftwf_destroy_plan(forward);
  fftwf_destroy_plan(inverse);
  std::sort(rounds_seconds.begin(), rounds_seconds.end());
  result.seconds_per_round = rounds_seconds[rounds_seconds.size() / 2];
  return result;
}

}  // namespace orvex::bench
