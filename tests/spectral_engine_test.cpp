#include "appearance/spectral_engine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "agreement_cases.h"
#include "engine_pass.h"

namespace orvex {
namespace {

using testing::AgreementCase;
using testing::PassOutput;
using testing::RunEngine;
using testing::Weights;

// ---------------------------------------------------------------- the definition, in double

// The appearance of the pixels in `pixels` by its definition, every product and sum in
// double: sum over the other pixels q of sign(t) * R(|t|) * w over 255 times the sum of w,
// t the truncated difference, R(m) = m / x up to the level count and 255 beyond.
struct Pixel {
  int x;
  int y;
};

std::vector<std::array<double, 3>> DirectAppearance(const FloatPlaneSet& input, const DistanceTable& weights,
                                                    Shape shape, float x, const std::vector<Pixel>& pixels) {
  const int width = input.width();
  const int height = input.height();
  const std::int64_t level_count = LevelCount(shape, x);
  std::vector<std::array<double, 3>> result;
  for (const Pixel& p : pixels) {
    std::array<double, 3> sums{};
    double weight_sum = 0;
    for (int qx = 0; qx < width; ++qx) {
      const float* w_column = weights.column(std::abs(qx - p.x));
      for (int qy = 0; qy < height; ++qy) {
        if (qx == p.x && qy == p.y) continue;
        const double w = w_column[std::abs(qy - p.y)];
        weight_sum += w;
        for (int c = 0; c < 3; ++c) {
          const double t = std::trunc(static_cast<double>(input.at(c, p.x, p.y)) - input.at(c, qx, qy));
          if (t == 0) continue;
          const double m = std::fabs(t);
          const double r = shape == Shape::Slope && m <= static_cast<double>(level_count) ? m / x : 255.0;
          sums[c] += (t > 0 ? r : -r) * w;
        }
      }
    }
    for (double& s : sums) s = weight_sum > 0 ? s / (255.0 * weight_sum) : 0.0;
    result.push_back(sums);
  }
  return result;
}

// Every pixel of a small image; of a larger one its corners, the middles of its edges
// (where a convolution that wraps around would show) and a random sample.
std::vector<Pixel> CheckedPixels(int width, int height, unsigned seed) {
  std::vector<Pixel> pixels;
  if (width * height <= 4096) {
    for (int x = 0; x < width; ++x)
      for (int y = 0; y < height; ++y) pixels.push_back({x, y});
    return pixels;
  }
  for (int x : {0, width / 2, width - 1})
    for (int y : {0, height / 2, height - 1}) pixels.push_back({x, y});
  std::mt19937 random(seed);
  for (int i = 0; i < 700; ++i)
    pixels.push_back({static_cast<int>(random() % width), static_cast<int>(random() % height)});
  return pixels;
}

// The largest difference from the definition over the checked pixels, as a share of the
// largest magnitude there.
double RelativeError(const FloatPlaneSet& appearance, const std::vector<Pixel>& pixels,
                     const std::vector<std::array<double, 3>>& direct) {
  double largest = 0;
  double error = 0;
  for (std::size_t i = 0; i < pixels.size(); ++i)
    for (int c = 0; c < 3; ++c) {
      largest = std::max(largest, std::fabs(direct[i][c]));
      error = std::max(error, std::fabs(appearance.at(c, pixels[i].x, pixels[i].y) - direct[i][c]));
    }
  return largest > 0 ? error / largest : error;
}

// ---------------------------------------------------------------- the definition, case by case

class SpectralDefinition : public ::testing::TestWithParam<AgreementCase> {};

// The appearance values lie within 1e-6 of the largest magnitude of the definition
// summed in double, on every case of the agreement table (engine_contract_test.cpp holds
// the result images to the exact engine's); up to 128 x 128 pixels, the exact engine's own
// distance from the definition (float sums) is printed beside.
TEST_P(SpectralDefinition, WithinOneMillionthOfTheSumsInDouble) {
  const AgreementCase& c = GetParam();
  const FloatPlaneSet input = testing::PictureOf(c);
  const DistanceTable weights = Weights(c.width, c.height, c.alfa);
  const float x = testing::InverseSlopeOf(c);
  const std::vector<Pixel> pixels = CheckedPixels(c.width, c.height, 5);
  const auto direct = DirectAppearance(input, weights, c.shape, x, pixels);

  const PassOutput spectral = RunEngine(AppearanceEngine::Spectral, input, c.shape, x, weights, c.threads);
  const double spectral_error = RelativeError(spectral.appearance, pixels, direct);
  EXPECT_LE(spectral_error, 1e-6);
  std::cout << "  " << c.name << ": largest error against the double sum, relative: spectral "
            << spectral_error;
  if (static_cast<long long>(c.width) * c.height <= testing::kLargestExactComparison) {
    const PassOutput exact = RunEngine(AppearanceEngine::Exact, input, c.shape, x, weights);
    std::cout << ", exact " << RelativeError(exact.appearance, pixels, direct);
  }
  std::cout << "\n";
}

INSTANTIATE_TEST_SUITE_P(Table, SpectralDefinition, ::testing::ValuesIn(testing::AgreementCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvex
