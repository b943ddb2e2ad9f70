#include "subsample/subsample_image.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_images.h"

namespace orvex {
namespace {

int CeilDiv(int a, int b) { return static_cast<int>((static_cast<std::int64_t>(a) + b - 1) / b); }

// The mean of block (bx, by) as the definition reads: the block's pixels clipped to the
// image, summed, divided by how many there are.
float BlockMean(const FloatPlaneSet& image, int c, int bx, int by, int factor) {
  const std::int64_t left = static_cast<std::int64_t>(bx) * factor;
  const std::int64_t top = static_cast<std::int64_t>(by) * factor;
  std::int64_t sum = 0;
  std::int64_t count = 0;
  for (int x = 0; x < image.width(); ++x)
    for (int y = 0; y < image.height(); ++y)
      if (x >= left && x < left + factor && y >= top && y < top + factor) {
        sum += static_cast<std::int64_t>(image.at(c, x, y));
        ++count;
      }
  return static_cast<float>(sum / count);
}

struct SizeCase {
  const char* name;
  int width;
  int height;
  int factor;
};

class SubsampleImageSizes : public ::testing::TestWithParam<SizeCase> {};

// In place (as the batch run calls it, on one thread or channels on two) and into a
// separate destination of exactly the block count, the cells are the block means and the
// copy is the whole source.
TEST_P(SubsampleImageSizes, InPlaceAndSeparateDestinationsGiveTheBlockMeans) {
  const SizeCase& p = GetParam();
  const FloatPlaneSet source = testing::RandomPlanes(p.width, p.height, 7);
  const int blocks_wide = CeilDiv(p.width, p.factor);
  const int blocks_high = CeilDiv(p.height, p.factor);

  FloatPlaneSet in_place = source.Clone();
  FloatPlaneSet in_place_copy(p.width, p.height);
  SubsampleImage(in_place, in_place, p.width, p.height, p.factor, in_place_copy);

  FloatPlaneSet separate(blocks_wide, blocks_high);
  FloatPlaneSet separate_copy(p.width, p.height);
  SubsampleImage(source, separate, p.width, p.height, p.factor, separate_copy);

  FloatPlaneSet threaded = source.Clone();
  FloatPlaneSet threaded_copy(p.width, p.height);
  SubsampleImage(threaded, threaded, p.width, p.height, p.factor, threaded_copy, 2);

  for (int c = 0; c < 3; ++c) {
    for (int x = 0; x < p.width; ++x)
      for (int y = 0; y < p.height; ++y) {
        ASSERT_EQ(in_place_copy.at(c, x, y), source.at(c, x, y)) << c << " " << x << " " << y;
        ASSERT_EQ(separate_copy.at(c, x, y), source.at(c, x, y)) << c << " " << x << " " << y;
        const bool cell = x < blocks_wide && y < blocks_high;
        const float expected = cell ? BlockMean(source, c, x, y, p.factor) : source.at(c, x, y);
        ASSERT_EQ(in_place.at(c, x, y), expected) << c << " " << x << " " << y;
        ASSERT_EQ(threaded.at(c, x, y), expected) << c << " " << x << " " << y;
        ASSERT_EQ(threaded_copy.at(c, x, y), source.at(c, x, y)) << c << " " << x << " " << y;
        if (cell) {
          ASSERT_EQ(separate.at(c, x, y), expected) << c << " " << x << " " << y;
        }
      }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, SubsampleImageSizes,
    ::testing::Values(SizeCase{"FactorOne", 5, 4, 1}, SizeCase{"OnePixel", 1, 1, 1},
                      SizeCase{"WholeBlocks", 8, 6, 2}, SizeCase{"PartialRightAndBottom", 10, 7, 4},
                      SizeCase{"OddFactor", 11, 9, 3}, SizeCase{"NarrowerAndLowerThanFactor", 3, 2, 4},
                      SizeCase{"NarrowerThanFactorOnly", 3, 9, 4},
                      SizeCase{"FactorAtTheIntegerLimit", 6, 5, INT_MAX}),
    [](const ::testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

// Columns given left to right for a one-row image; the cells of the first row come back.
std::vector<float> SubsampleRow(const std::vector<float>& row, int height, int factor) {
  const int width = static_cast<int>(row.size());
  FloatPlaneSet planes(width, height);
  for (int x = 0; x < width; ++x)
    for (int y = 0; y < height; ++y) planes.at(0, x, y) = row[static_cast<std::size_t>(x)];
  FloatPlaneSet original(width, height);
  SubsampleImage(planes, planes, width, height, factor, original);
  std::vector<float> cells;
  for (int bx = 0; bx < CeilDiv(width, factor); ++bx) cells.push_back(planes.at(0, bx, 0));
  return cells;
}

TEST(SubsampleImage, MeansAreTruncatedIntegerQuotients) {
  // A 2 x 2 block of 1, 2, 2, 2: 7 / 4 is 1.
  FloatPlaneSet planes(2, 2);
  planes.at(1, 0, 0) = 1;
  planes.at(1, 0, 1) = 2;
  planes.at(1, 1, 0) = 2;
  planes.at(1, 1, 1) = 2;
  FloatPlaneSet original(2, 2);
  SubsampleImage(planes, planes, 2, 2, 2, original);
  EXPECT_EQ(planes.at(1, 0, 0), 1.0f);
}

TEST(SubsampleImage, APartialBlockAveragesOnlyItsOwnPixels) {
  // Width 10, factor 4: the third block covers columns 8 and 9 alone, (10 + 13) * 4 / 8.
  EXPECT_EQ(SubsampleRow({0, 0, 0, 0, 4, 4, 4, 4, 10, 13}, 4, 4), (std::vector<float>{0, 4, 11}));
}

TEST(SubsampleImage, TheSumIsTruncatedAtEveryAddition) {
  // 1.5 truncates to 1, then 1 + 0.5 to 1 again: 1 / 2 is 0 where 2 / 2 would be 1.
  EXPECT_EQ(SubsampleRow({1.5f, 0.5f}, 1, 2), (std::vector<float>{0}));
}

TEST(SubsampleImage, BlocksOfFractionsAndOfWholeNumbersSideBySide) {
  // Whole-number blocks are summed in integers, the others as the definition does; each
  // block must take its own way. Every other column of blocks holds fractions, and a few
  // whole numbers beyond 2^24 sit among the rest.
  const int width = 23;
  const int height = 17;
  const int factor = 3;
  const FloatPlaneSet whole = testing::RandomPlanes(width, height, 3);
  const FloatPlaneSet fractions = testing::RandomPlanes(width, height, 4, false);
  FloatPlaneSet source(width, height);
  for (int c = 0; c < 3; ++c)
    for (int x = 0; x < width; ++x)
      for (int y = 0; y < height; ++y)
        source.at(c, x, y) = (x / factor) % 2 ? fractions.at(c, x, y) : whole.at(c, x, y);
  source.at(0, 0, 0) = 33554432.0f;
  source.at(0, 1, 1) = -33554430.0f;

  FloatPlaneSet cells = source.Clone();
  FloatPlaneSet original(width, height);
  SubsampleImage(cells, cells, width, height, factor, original);
  for (int c = 0; c < 3; ++c)
    for (int bx = 0; bx < CeilDiv(width, factor); ++bx)
      for (int by = 0; by < CeilDiv(height, factor); ++by) {
        std::int64_t sum = 0;
        std::int64_t count = 0;
        for (int x = bx * factor; x < std::min(width, (bx + 1) * factor); ++x)
          for (int y = by * factor; y < std::min(height, (by + 1) * factor); ++y, ++count)
            sum = static_cast<std::int64_t>(static_cast<double>(sum) + source.at(c, x, y));
        ASSERT_EQ(cells.at(c, bx, by), static_cast<float>(sum / count)) << c << " " << bx << " " << by;
      }
}

}  // namespace
}  // namespace orvex
