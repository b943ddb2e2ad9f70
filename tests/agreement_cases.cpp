/*
 * Supplies the passes on which engine results are compared, and the helpers that turn a case into
 * input and judge two results. A case from AgreementCases() becomes planes through PictureOf and a
 * shape argument through InverseSlopeOf; two appearance plane sets computed from them then go to
 * CompareResults. Photographs are cropped by PhotoCrop, while noise is drawn from the case's seed.
 * A row's measured shares belong to its exact source, size, shape and Alfa, so changing one of
 * these calls for measuring again.
 */
#include "agreement_cases.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "engine/image_job.h"
#include "io/picture.h"
#include "io/picture_file.h"
#include "io/picture_planes.h"
#include "test_images.h"

namespace orvex::testing {
namespace {

// The grid's shares one level off (linear, WP+GW, WP+GW with the picture's own gray, in
// percent) were measured on this table's own cases with the Release build of
// engine_contract_test.cpp (GCC 12, FFTW 3.3.10, an AVX-512 x86-64 machine), which prints
// them: five runs gave the same figures to the last digit.
const AgreementCase kCases[] = {
    {"coffee_256x256_slope5_alfa0_01", CropFrom("coffee.bmp", 40, 30), 256, 256, Shape::Slope, 5, 0.01f, 0,
     SharesOneLevelOff{1.754, 1.312, 1.189}},
    {"astronaut_160x100_sign_alfa0_3", CropFrom("astronaut.bmp", 40, 30), 160, 100, Shape::Sign, 0, 0.3f, 0},
    {"coffee_128x128_slope5_alfa0_01", CropFrom("coffee.bmp", 40, 30), 128, 128, Shape::Slope, 5, 0.01f, 0,
     SharesOneLevelOff{0.9216, 0.7060, 0.6694}},
    {"coffee_37x90_slope2_5_alfa1", CropFrom("coffee.bmp", 40, 30), 37, 90, Shape::Slope, 2.5, 1.0f, 2},
    {"astronaut_64x48_slope1_alfa0", CropFrom("astronaut.bmp", 40, 30), 64, 48, Shape::Slope, 1, 0.0f, 1,
     SharesOneLevelOff{0.01085, 0, 0}},
    {"random_256x256_sign_alfa0_01", Noise(256 * 31 + 256), 256, 256, Shape::Sign, 0, 0.01f, 0,
     SharesOneLevelOff{2.758, 1.355, 1.607}},
    {"random_97x61_slope5_alfa0", Noise(97 * 31 + 61), 97, 61, Shape::Slope, 5, 0.0f, 1,
     SharesOneLevelOff{0, 0, 0}},
    {"random_120x33_slope100_alfa0_05", Noise(120 * 31 + 33), 120, 33, Shape::Slope, 100, 0.05f, 2},
    {"random_45x45_slope0_5_alfa0_01", Noise(45 * 31 + 45), 45, 45, Shape::Slope, 0.5, 0.01f, 3,
     SharesOneLevelOff{1.514, 1.465, 1.366}},
    {"random_1x70_sign_alfa0_01", Noise(1 * 31 + 70), 1, 70, Shape::Sign, 0, 0.01f, 0},
    {"random_70x1_slope3_alfa0_01", Noise(70 * 31 + 1), 70, 1, Shape::Slope, 3, 0.01f, 0},
    {"random_2x2_slope5_alfa0_01", Noise(2 * 31 + 2), 2, 2, Shape::Slope, 5, 0.01f, 0},
    {"coffee_256x192_slope5_alfa0_01", CentredCrop("coffee.bmp"), 256, 192, Shape::Slope, 5, 0.01f, 0,
     SharesOneLevelOff{1.607, 1.261, 1.242}},
    {"astronaut_224x224_sign_alfa0_01", CentredCrop("astronaut.bmp"), 224, 224, Shape::Sign, 0, 0.01f, 2,
     SharesOneLevelOff{3.674, 2.471, 2.508}},
    {"coffee_300x200_slope2_alfa0_002", CentredCrop("coffee.bmp"), 300, 200, Shape::Slope, 2, 0.002f, 0,
     SharesOneLevelOff{2.024, 0.9906, 1.007}},
    {"astronaut_240x180_slope1_alfa0", CentredCrop("astronaut.bmp"), 240, 180, Shape::Slope, 1, 0.0f, 3,
     SharesOneLevelOff{0.001543, 0, 0}},
    {"coffee_200x200_sign_alfa0_05", CentredCrop("coffee.bmp"), 200, 200, Shape::Sign, 0, 0.05f, 0,
     SharesOneLevelOff{3.209, 3.253, 3.238}},
    {"astronaut_256x224_slope20_alfa0_052", CentredCrop("astronaut.bmp"), 256, 224, Shape::Slope, 20, 0.052f, 1,
     SharesOneLevelOff{4.007, 3.847, 3.702}},
    {"coffee_128x112_slope5_alfa0_005", CentredCrop("coffee.bmp"), 128, 112, Shape::Slope, 5, 0.005f, 0,
     SharesOneLevelOff{1.332, 1.244, 1.146}},
    {"random_200x150_slope5_alfa0_03", Noise(200 + 150), 200, 150, Shape::Slope, 5, 0.03f, 0,
     SharesOneLevelOff{1.411, 1.284, 1.253}},
    {"random_101x99_sign_alfa0_01", Noise(101 + 99), 101, 99, Shape::Sign, 0, 0.01f, 2,
     SharesOneLevelOff{1.157, 1.023, 0.9701}},
    {"random_37x120_slope0_5_alfa0_001", Noise(37 + 120), 37, 120, Shape::Slope, 0.5, 0.001f, 0,
     SharesOneLevelOff{2.132, 2.838, 3.033}},
};

}  // namespace

// Views the static table, so the span stays valid for as long as the program runs.
std::span<const AgreementCase> AgreementCases() { return kCases; }

// Loads the whole photograph, then copies the crop out of it. The crop must lie within the
// photograph, since the loop reads at left + x and top + y without checking them.
FloatPlaneSet PhotoCrop(const char* file, std::optional<std::pair<int, int>> origin, int width, int height) {
  const Picture picture = LoadPicture(std::string(ORVEX_TESTDATA_DIR) + "/samples/" + file);
  FloatPlaneSet whole(picture.width(), picture.height());
  CopyPictureToPlanes(picture, whole);
  // Without an origin the spare pixels are halved and rounded down: a crop 256 wide from a
  // photograph 601 wide starts at 172, leaving 172 pixels before it and 173 after.
  const auto [left, top] = origin.value_or(std::pair{(picture.width() - width) / 2, (picture.height() - height) / 2});
  FloatPlaneSet crop(width, height);
  for (int c = 0; c < 3; ++c)
    for (int x = 0; x < width; ++x)
      for (int y = 0; y < height; ++y) crop.at(c, x, y) = whole.at(c, left + x, top + y);
  return crop;
}

// A photo name selects the crop and leaves the seed unused; without one the seed decides and the
// crop origin is ignored.
FloatPlaneSet PictureOf(const AgreementCase& c) {
  if (c.picture.photo) return PhotoCrop(c.picture.photo, c.picture.crop_origin, c.width, c.height);
  return RandomPlanes(c.width, c.height, c.picture.seed);
}

// Sign has no slope to invert, so the 0 in its rows never reaches InverseSlopeFromSlope.
float InverseSlopeOf(const AgreementCase& c) {
  return c.shape == Shape::Slope ? InverseSlopeFromSlope(c.slope) : 0.0f;
}

// Scales both plane sets alike and compares the integer levels. The size is taken from a alone, so
// b must have the same; gray matters only outside Linear scaling.
ResultDifference CompareResults(const FloatPlaneSet& a, const FloatPlaneSet& b, Scaling scaling,
                                const MeanGray& gray) {
  const int width = a.width();
  const int height = a.height();
  IntPlaneSet from_a(width, height);
  IntPlaneSet from_b(width, height);
  if (scaling == Scaling::Linear) {
    ScaleLinear(a, from_a, width, height);
    ScaleLinear(b, from_b, width, height);
  } else {
    ScaleWhitePointGrayWorld(a, gray, from_a, width, height);
    ScaleWhitePointGrayWorld(b, gray, from_b, width, height);
  }
  ResultDifference result;
  long long differing = 0;
  for (int c = 0; c < 3; ++c)
    for (std::size_t i = 0; i < from_a.channel(c).values().size(); ++i) {
      const int d = std::abs(from_a.channel(c).values()[i] - from_b.channel(c).values()[i]);
      result.largest = std::max(result.largest, d);
      // Adds one for a differing value however far apart the levels are; largest keeps the
      // distance.
      differing += d != 0;
    }
  // A fraction of 1, not a percentage like SharesOneLevelOff: in a 2 x 2 picture, 3 differing
  // values of 12 give 0.25. Starting with 3.0 makes the whole product a double, so it cannot
  // overflow int.
  result.share = static_cast<double>(differing) / (3.0 * width * height);
  return result;
}

}  // namespace orvex::testing
