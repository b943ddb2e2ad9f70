#pragma once

#include <cstddef>

namespace orvex {

// The smallest n >= `at_least` whose prime factors are 2, 3, 5 and 7 only: the lengths
// FFTW transforms fastest.
int FastFftLength(int at_least);

// The smallest even length >= `at_least` of that kind.
int EvenFastFftLength(int at_least);

// The arrays of one level convolution. The image (width x height) is zero-padded to
// padded_x x padded_y, enough for the kernel's half-extents reach_x, reach_y not to wrap
// around onto the image, so the circular convolution of the transforms is the linear one.
// Both padded lengths are even, which lets the kernel's transform be a cosine transform
// of one quadrant.
// Spectra are stored column by column like the planes: column x holds `rows` = padded_y
// / 2 + 1 complex values (the real transform along y), `column_stride` apart; the
// stride is a multiple of 8 so that every chunk a plan is executed on keeps the
// alignment the plan was made for.
struct SpectralGeometry {
  int width = 0;
  int height = 0;
  int reach_x = 0;
  int reach_y = 0;
  int padded_x = 0;
  int padded_y = 0;
  int rows = 0;
  int column_stride = 0;

  // The transforms along y run on chunks of this many columns, along x on chunks of this
  // many rows: enough transforms for FFTW to vectorise across them, few enough to stay
  // in cache.
  static constexpr int kColumnsPerChunk = 16;
  static constexpr int kRowsPerChunk = 8;

  // The spectra of the image columns, rounded up to whole chunks: the padding columns
  // beyond are zero going into the passes along x and unread coming out, so they are
  // never stored.
  int StoredColumns() const { return (width + kColumnsPerChunk - 1) / kColumnsPerChunk * kColumnsPerChunk; }
  std::size_t ColumnSpectraCount() const {
    return static_cast<std::size_t>(StoredColumns()) * static_cast<std::size_t>(column_stride);
  }
};

SpectralGeometry MakeSpectralGeometry(int width, int height, int reach_x, int reach_y);

}  // namespace orvex
