#pragma once

#include <optional>
#include <ostream>
#include <span>
#include <utility>

#include "appearance/level_tables.h"
#include "planes/plane_set.h"
#include "scaling/mean_gray.h"
#include "scaling/tone_scaling.h"

namespace orvex::testing {

// Where a case's picture comes from: a crop of a photograph of tests/data/samples (from
// a corner, or centred), or whole numbers 0..255 drawn from a seed.
struct PictureSource {
  const char* photo = nullptr;  // nullptr: random levels
  std::optional<std::pair<int, int>> crop_origin;  // left, top; none: centred
  unsigned seed = 0;
};

constexpr PictureSource CropFrom(const char* photo, int left, int top) { return {photo, std::pair{left, top}, 0}; }
constexpr PictureSource CentredCrop(const char* photo) { return {photo, std::nullopt, 0}; }
constexpr PictureSource Noise(unsigned seed) { return {nullptr, std::nullopt, seed}; }

// The share of pixel channels, in percent, whose result level differs by one from that of
// the engine a result is held to, under each scaling the agreement compares.
struct SharesOneLevelOff {
  double linear = 0;
  double wpgw = 0;
  double wpgw_own_gray = 0;
};

// A pass whose results the engines must agree on: within one level of the exact engine
// (above 128 x 128 pixels, of the spectral one).
struct AgreementCase {
  const char* name;
  PictureSource picture;
  int width;
  int height;
  Shape shape;
  double slope;  // for Slope
  float alfa;
  int threads;  // 0: every core
  // Where the grid engine takes the pass: its shares one level off as measured (see the
  // table), which it must not exceed twice over.
  std::optional<SharesOneLevelOff> grid_measured = std::nullopt;
};

inline std::ostream& operator<<(std::ostream& out, const AgreementCase& c) { return out << c.name; }

// Photographs and noise; Sign and gentle to steep slopes; Alfa 0 (every weight 1), small
// ones (large cells on the grid), the default, values next to 0.053 (above which the
// grid hands the pass over) and short-ranged ones; single rows and columns; every thread
// count.
std::span<const AgreementCase> AgreementCases();

// The largest case the exact engine is held to: its O(N^2) sums take minutes beyond it
// under AddressSanitizer, and so does the reference.
inline constexpr long long kLargestExactComparison = 128 * 128;

FloatPlaneSet PictureOf(const AgreementCase& c);
float InverseSlopeOf(const AgreementCase& c);

// A width x height crop of a photograph of tests/data/samples.
FloatPlaneSet PhotoCrop(const char* file, std::optional<std::pair<int, int>> origin, int width, int height);

// The largest difference of result levels and the share of pixel channels that differ,
// between two appearance plane sets put through the same scaling.
struct ResultDifference {
  int largest = 0;
  double share = 0;
};

ResultDifference CompareResults(const FloatPlaneSet& a, const FloatPlaneSet& b, Scaling scaling,
                                const MeanGray& gray);

}  // namespace orvex::testing
