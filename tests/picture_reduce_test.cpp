/*
 * Checks the reduction of pictures by whole factors, where one output pixel stands for a square
 * block of input pixels. ReducePicture is first held to means worked out here from the input, and
 * then serves as the reference for ReduceChannel and LoadPictureWithin. The choice of factor is
 * tested by a table of sizes and bounds. The last test writes good and damaged files and requires
 * IsReadablePicture to agree with what LoadPicture really does.
 */
#include "io/picture_reduce.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "io/picture_file.h"
#include "test_images.h"

namespace orvex {
namespace {

using testing::Bgr;

// Takes the pixels row by row from the top, so pixel (x, y) comes from index y * width + x. The
// vector needs at least width * height entries, since it is indexed without a check.
Picture PictureOf(int width, int height, const std::vector<Bgr>& pixels) {
  Picture picture(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c)
        picture.row(y)[3 * x + c] = pixels[static_cast<std::size_t>(y * width + x)][static_cast<std::size_t>(c)];
  return picture;
}

// The three bytes are copied out, so the result can be compared as one value and outlives the
// picture.
Bgr PixelAt(const Picture& picture, int x, int y) {
  const std::uint8_t* p = picture.row(y) + 3 * x;
  return {p[0], p[1], p[2]};
}

TEST(ReducePicture, EachPixelIsTheRoundedMeanOfItsBlockAndEdgeBlocksOfWhatTheyHave) {
  // 5 x 3 reduced by 2: blocks of 4, 2 (right edge), 2 (bottom edge) and 1 pixel.
  std::vector<Bgr> pixels;
  // Each channel gets its own pattern within a byte: 0 to 140 rising, 255 down to 241, and an
  // alternating 0 and 1 whose means often fall on a half.
  for (int i = 0; i < 15; ++i)
    pixels.push_back({static_cast<std::uint8_t>(i * 10), static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i % 2)});
  const Picture reduced = ReducePicture(PictureOf(5, 3, pixels), 2);
  ASSERT_EQ(reduced.width(), 3);
  ASSERT_EQ(reduced.height(), 2);
  // The indices count along rows of 5, so 5 is the pixel under 0, and {0, 1, 5, 6} is the top left
  // block.
  const auto mean = [&](std::initializer_list<int> indices) {
    Bgr m{};
    for (int c = 0; c < 3; ++c) {
      unsigned sum = 0;
      for (int i : indices) sum += pixels[static_cast<std::size_t>(i)][static_cast<std::size_t>(c)];
      // Adding half the count before the whole-number division rounds to nearest, halves upwards.
      // For {4, 9} the first channel sums to 40 + 90 = 130, and (130 + 1) / 2 gives 65.
      m[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>((sum + indices.size() / 2) / indices.size());
    }
    return m;
  };
  EXPECT_EQ(PixelAt(reduced, 0, 0), mean({0, 1, 5, 6}));
  EXPECT_EQ(PixelAt(reduced, 1, 0), mean({2, 3, 7, 8}));
  EXPECT_EQ(PixelAt(reduced, 2, 0), mean({4, 9}));
  EXPECT_EQ(PixelAt(reduced, 0, 1), mean({10, 11}));
  EXPECT_EQ(PixelAt(reduced, 2, 1), mean({14}));
  // Pixels 10 and 11 hold 0 and 1 in this channel, a mean of 0.5. Truncation would give 0.
  EXPECT_EQ(PixelAt(reduced, 0, 1)[2], 1) << "a half rounds up";
}

TEST(ReducePicture, FactorOneCopiesAndALargeFactorLeavesOnePixel) {
  const std::vector<Bgr> pixels = testing::PhotoLikePixels(7, 4, 3);
  const Picture picture = PictureOf(7, 4, pixels);
  const Picture same = ReducePicture(picture, 1);
  ASSERT_EQ(same.width(), 7);
  ASSERT_EQ(same.height(), 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 7; ++x) EXPECT_EQ(PixelAt(same, x, y), pixels[static_cast<std::size_t>(y * 7 + x)]);
  // The factor exceeds both sides, so the only block is the whole 7 x 4 picture.
  const Picture dot = ReducePicture(picture, 100);
  EXPECT_EQ(dot.width(), 1);
  EXPECT_EQ(dot.height(), 1);
}

// A channel reduced from its plane, as the preview reduces each channel as it is scaled,
// is that channel of the reduced picture: the same blocks, edges included, on any number
// of threads.
TEST(ReduceChannel, GivesTheReducedPicturesChannel) {
  struct Size {
    int width;
    int height;
    int factor;
  };
  // The sizes cover factor 1, sides that divide evenly (64 x 48 by 8), edge blocks on both sides
  // (37 x 23 by 3 leaves 1 column and 2 rows over), and a height, a width or both smaller than the
  // factor.
  for (const Size size : {Size{37, 23, 1}, Size{37, 23, 2}, Size{37, 23, 3}, Size{64, 48, 8}, Size{50, 9, 10},
                          Size{5, 70, 7}, Size{4, 4, 100}}) {
    SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height) + " by " +
                 std::to_string(size.factor));
    const std::vector<Bgr> pixels = testing::PhotoLikePixels(size.width, size.height, 5);
    const Picture picture = PictureOf(size.width, size.height, pixels);
    const Picture expected = ReducePicture(picture, size.factor);
    for (int threads : {1, 3}) {
      // The three calls below share this picture and each fills one channel of it, so it can be
      // compared only after the loop over the channels.
      Picture reduced(expected.width(), expected.height());
      for (int c = 0; c < 3; ++c) {
        Plane<std::uint8_t> plane(size.width, size.height);
        for (int x = 0; x < size.width; ++x)
          for (int y = 0; y < size.height; ++y) plane.at(x, y) = picture.row(y)[3 * x + c];
        ReduceChannel(plane, size.factor, c, reduced, threads);
      }
      for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x)
          ASSERT_EQ(PixelAt(reduced, x, y), PixelAt(expected, x, y)) << "at " << x << ", " << y << ", " << threads;
    }
  }
}

TEST(ReductionFactor, IsTheSmallestWholeFactorThatFits) {
  struct Case {
    int width, height, max_width, max_height, factor;
  };
  // Reduced sides round up, and so must the factor: 3841 columns by 2 would still leave 1921, one
  // more than the 1920 allowed.
  const Case cases[] = {
      {4000, 3000, 1920, 1080, 3},  // the height decides: 3000 / 1080 is 2.8
      {4000, 3000, 4000, 3000, 1},  // fits exactly
      {1000, 800, 1920, 1080, 1},   // smaller: never enlarged
      {3841, 100, 1920, 1080, 3},   // one column over twice the width
      {10, 10, 0, -5, 10},          // bounds below 1 count as 1
  };
  for (const Case& c : cases)
    EXPECT_EQ(ReductionFactor(c.width, c.height, c.max_width, c.max_height), c.factor)
        << c.width << "x" << c.height << " within " << c.max_width << "x" << c.max_height;
}

TEST(LoadPictureWithin, ReducesToTheBoundAndKeepsTheFileSize) {
  testing::TempDir dir;
  const std::vector<Bgr> pixels = testing::PhotoLikePixels(40, 30, 5);
  testing::WriteFile(dir / "a.bmp", testing::HandMadeBmp24(40, 30, pixels));
  const BoundedPicture bounded = LoadPictureWithin((dir / "a.bmp").string(), 15, 15);
  EXPECT_EQ(bounded.full_width, 40);
  EXPECT_EQ(bounded.full_height, 30);
  EXPECT_EQ(bounded.picture.width(), 14);  // factor 3: 40 / 15 rounds up to 3
  EXPECT_EQ(bounded.picture.height(), 10);
  // Pixel (13, 9) is an edge block: 13 * 3 = 39 is the last of the 40 columns, so it averages one
  // column of three rows.
  EXPECT_EQ(PixelAt(bounded.picture, 13, 9), PixelAt(ReducePicture(PictureOf(40, 30, pixels), 3), 13, 9));
}

TEST(IsReadablePicture, AcceptsThePicturesLoadPictureReadsAndNothingElse) {
  testing::TempDir dir;
  const std::vector<std::uint8_t> bitmap = testing::HandMadeBmp24(6, 4, testing::PhotoLikePixels(6, 4, 1));
  testing::WriteFile(dir / "photo.bmp", bitmap);
  testing::WriteFile(dir / "no extension", bitmap);
  testing::WriteFile(dir / "notes.bmp", {'h', 'e', 'l', 'l', 'o'});
  testing::WriteFile(dir / "empty.bmp", {});
  std::vector<std::uint8_t> cut = bitmap;
  // A row of 6 pixels takes 18 bytes and 2 of padding, so the cut removes half of the last stored
  // row while the header still promises all 4.
  cut.resize(cut.size() - 10);
  testing::WriteFile(dir / "cut.bmp", cut);
  std::filesystem::create_directory(dir / "folder.bmp");

  const std::pair<const char*, bool> cases[] = {
      {"photo.bmp", true},   {"no extension", true}, {"notes.bmp", false}, {"empty.bmp", false},
      {"cut.bmp", false},    {"folder.bmp", false},  {"missing.bmp", false}};
  for (const auto& [name, readable] : cases) {
    const std::string path = (dir / name).string();
    EXPECT_EQ(IsReadablePicture(path), readable) << name;
    // Stays true unless LoadPicture throws. Checking both functions against the same table keeps
    // the quick test from drifting away from the loader.
    bool loads = true;
    try {
      LoadPicture(path);
    } catch (const std::exception&) {
      loads = false;
    }
    EXPECT_EQ(loads, readable) << name << ": the test and the loader disagree";
  }
}

}  // namespace
}  // namespace orvex
