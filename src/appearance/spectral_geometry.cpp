/*
 * Chooses the padded lengths for an FFT convolution from numbers whose factors are 2, 3, 5 and 7,
 * then derives the spectrum's row count and stride from them.
 */
#include "appearance/spectral_geometry.h"

#include <limits>

namespace orvex {

int FastFftLength(int at_least) {
  if (at_least <= 1) return 1;
  long long best = std::numeric_limits<long long>::max();
  for (long long p2 = 1; p2 < best; p2 *= 2)
    for (long long p3 = p2; p3 < best; p3 *= 3)
      for (long long p5 = p3; p5 < best; p5 *= 5)
        for (long long p7 = p5; p7 < best; p7 *= 7)
          if (p7 >= at_least) {
            best = p7;
            break;
          }
  return static_cast<int>(best);
}

// Doubling the length found for the rounded-up half keeps the result even: 101 gives 51, then 54,
// then 108.
int EvenFastFftLength(int at_least) { return 2 * FastFftLength((at_least + 1) / 2); }

SpectralGeometry MakeSpectralGeometry(int width, int height, int reach_x, int reach_y) {
  SpectralGeometry g;
  g.width = width;
  g.height = height;
  g.reach_x = reach_x;
  g.reach_y = reach_y;
  g.padded_x = EvenFastFftLength(width + reach_x);
  g.padded_y = EvenFastFftLength(height + reach_y);
  g.rows = g.padded_y / 2 + 1;
  // Rounds up to a multiple of 8: 55 rows give a stride of 56.
  g.column_stride = (g.rows + 7) / 8 * 8;
  return g;
}

}  // namespace orvex
