#pragma once

namespace orvex::bench {

// What a plain FFT implementation of the spectral pass costs at least: one convolution is
// a forward 2-D real transform of the padded size, the product with a kernel's spectrum
// and the inverse transform (FFTW, single precision, measured plans), one single-threaded
// convolution per thread side by side.
struct FloorMeasurement {
  double seconds_per_round = 0;  // one convolution on every thread at once
  double plan_seconds = 0;       // making the two measured plans, once
};

// Runs `rounds` rounds on `threads` threads and reports the median round.
FloorMeasurement MeasureConvolutionFloor(int padded_x, int padded_y, int threads, int rounds);

}  // namespace orvex::bench
