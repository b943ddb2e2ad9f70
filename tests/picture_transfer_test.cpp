/*
 * Follows pixels from a bitmap file into a Picture, on into float planes, and back from integer
 * planes through a Picture to a saved file. Input files are built, and output files decoded, by
 * the tests' own helpers, so a mistake shared by the loader and the saver cannot cancel itself
 * out. The transfer tests cover row order, padding, channel order and work split over threads. The
 * last two cover the replacing of an existing file and the messages of failed loads.
 */
#include "io/picture_planes.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "io/picture.h"
#include "io/picture_file.h"
#include "support/error.h"
#include "test_images.h"

namespace orvex {
namespace {

using testing::Bgr;

// Makes each pixel and channel recognisable. For the at most 16 pixels used here the channels run
// through 0 to 15, 100 to 115 and 185 to 200, which never overlap, so a swapped channel or a
// misplaced pixel shows. Beyond 256 pixels the values would repeat.
std::vector<Bgr> Numbered(int width, int height) {
  std::vector<Bgr> pixels;
  for (int i = 0; i < width * height; ++i)
    pixels.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(100 + i),
                      static_cast<std::uint8_t>(200 - i)});
  return pixels;
}

// The parameters are the width, the height and whether the file stores its top row first.
class LoadIntoPlanes : public ::testing::TestWithParam<std::tuple<int, int, bool>> {};

// Widths 1..5 cover every amount of row padding (0..3 bytes).
TEST_P(LoadIntoPlanes, EveryPixelLandsInItsPlaceWhateverTheRowOrderAndPadding) {
  const auto [width, height, top_down] = GetParam();
  testing::TempDir dir;
  const std::vector<Bgr> pixels = Numbered(width, height);
  testing::WriteFile(dir / "in.bmp", testing::HandMadeBmp24(width, height, pixels, top_down));

  const Picture picture = LoadPicture((dir / "in.bmp").string());
  ASSERT_EQ(picture.width(), width);
  ASSERT_EQ(picture.height(), height);
  // The planes are given the loaded picture's size, which is why the size is asserted first.
  FloatPlaneSet planes(width, height);
  CopyPictureToPlanes(picture, planes);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(planes.at(c, x, y), pixels[y * width + x][c]) << x << "," << y << " channel " << c;
}

INSTANTIATE_TEST_SUITE_P(Layouts, LoadIntoPlanes,
                         ::testing::Combine(::testing::Values(1, 2, 3, 4, 5), ::testing::Values(1, 3),
                                            ::testing::Bool()),
                         [](const auto& info) {
                           // Gives names such as "3x1TopDown". GoogleTest needs them unique and
                           // free of punctuation, and the three parameters together make them so.
                           return std::to_string(std::get<0>(info.param)) + "x" +
                                  std::to_string(std::get<1>(info.param)) +
                                  (std::get<2>(info.param) ? "TopDown" : "BottomUp");
                         });

TEST(Transfer, BytesTenTwentyThirtyRoundTripThroughPlanesAndFile) {
  testing::TempDir dir;
  testing::WriteFile(dir / "in.bmp", testing::HandMadeBmp24(1, 1, {{10, 20, 30}}));
  const Picture source = LoadPicture((dir / "in.bmp").string());
  FloatPlaneSet planes(1, 1);
  CopyPictureToPlanes(source, planes);
  EXPECT_EQ(planes.at(0, 0, 0), 10.0f);  // blue
  EXPECT_EQ(planes.at(1, 0, 0), 20.0f);  // green
  EXPECT_EQ(planes.at(2, 0, 0), 30.0f);  // red

  IntPlaneSet output(1, 1);
  // The planes hold whole numbers that came from bytes, so the cast to int loses nothing.
  for (int c = 0; c < 3; ++c) output.at(c, 0, 0) = static_cast<int>(planes.at(c, 0, 0));
  Picture result(1, 1);
  CopyPlanesToPicture(output, 1, 1, result);
  SavePicture(result, (dir / "out.bmp").string());
  const testing::DecodedBmp saved = testing::DecodeBmp24(testing::ReadFile(dir / "out.bmp"));
  ASSERT_EQ(saved.pixels.size(), 1u);
  EXPECT_EQ(saved.pixels[0], (Bgr{10, 20, 30}));
}

TEST(Transfer, SavedFileIsA24BitBitmapOfTheSourceSize) {
  testing::TempDir dir;
  const std::vector<Bgr> pixels = testing::PhotoLikePixels(7, 5, 2);
  testing::WriteFile(dir / "in.bmp", testing::HandMadeBmp24(7, 5, pixels, true));
  Picture picture = LoadPicture((dir / "in.bmp").string());
  FloatPlaneSet planes(7, 5);
  CopyPictureToPlanes(picture, planes);
  IntPlaneSet output(7, 5);
  // The planes are inverted because the picture is used again as the destination and still holds
  // the source. With equal values, a copy that wrote nothing would pass.
  for (int c = 0; c < 3; ++c)
    for (int x = 0; x < 7; ++x)
      for (int y = 0; y < 5; ++y) output.at(c, x, y) = 255 - static_cast<int>(planes.at(c, x, y));
  CopyPlanesToPicture(output, 7, 5, picture);
  SavePicture(picture, (dir / "out.bmp").string());

  const std::vector<std::uint8_t> file = testing::ReadFile(dir / "out.bmp");
  // In a bitmap's header the bits per pixel are at offset 28, and the two headers take 54 bytes
  // together. The whole file is therefore 54 + 120 = 174 bytes.
  EXPECT_EQ(file[28], 24);
  EXPECT_EQ(file.size(), 54u + 24u * 5u);  // 21 bytes a row, padded to 24
  const testing::DecodedBmp saved = testing::DecodeBmp24(file);
  ASSERT_EQ(saved.width, 7);
  ASSERT_EQ(saved.height, 5);
  for (std::size_t i = 0; i < pixels.size(); ++i)
    for (int c = 0; c < 3; ++c) ASSERT_EQ(saved.pixels[i][c], 255 - pixels[i][c]);
}

// Tall enough for several tasks of bands and a partial band, wide enough that the saved
// rows go out in more than one piece.
TEST(Transfer, BandsOnSeveralThreadsLeaveTheSourceAsItWas) {
  // A row of 3001 pixels is 9003 bytes and 1 of padding, so the padding is exercised at this size
  // too.
  const int width = 3001;
  const int height = 301;
  testing::TempDir dir;
  const std::vector<Bgr> pixels = testing::PhotoLikePixels(width, height, 9);
  testing::WriteFile(dir / "in.bmp", testing::HandMadeBmp24(width, height, pixels));
  const Picture source = LoadPicture((dir / "in.bmp").string());

  FloatPlaneSet planes(width, height);
  CopyPictureToPlanes(source, planes, 2);
  IntPlaneSet inverted(width, height);
  for (int c = 0; c < 3; ++c)
    for (int x = 0; x < width; ++x)
      for (int y = 0; y < height; ++y) {
        // Checked before the value is inverted, so a fault in loading or in the first copy is
        // reported there and not as a wrong saved file.
        ASSERT_EQ(planes.at(c, x, y), pixels[y * width + x][c]) << x << "," << y << " channel " << c;
        inverted.at(c, x, y) = 255 - static_cast<int>(planes.at(c, x, y));
      }

  Picture result(width, height);
  // The result is a picture of its own, unlike in the test before, so the source can be compared
  // with the original pixels at the end.
  CopyPlanesToPicture(inverted, width, height, result, 2);
  SavePicture(result, (dir / "out.bmp").string());
  const testing::DecodedBmp saved = testing::DecodeBmp24(testing::ReadFile(dir / "out.bmp"));
  ASSERT_EQ(saved.width, width);
  ASSERT_EQ(saved.height, height);
  for (std::size_t i = 0; i < pixels.size(); ++i)
    for (int c = 0; c < 3; ++c) ASSERT_EQ(saved.pixels[i][c], 255 - pixels[i][c]) << i;
  // The source keeps its own pixels.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(source.row(y)[3 * x + c], pixels[y * width + x][c]) << x << "," << y;
}

TEST(Picture, SaveReplacesAnExistingFileAndLeavesNoTemporaryFile) {
  testing::TempDir dir;
  testing::WriteFile(dir / "out.bmp", {'o', 'l', 'd'});
  SavePicture(Picture(3, 2), (dir / "out.bmp").string());
  EXPECT_EQ(testing::DecodeBmp24(testing::ReadFile(dir / "out.bmp")).width, 3);
  // Counts the entries of the folder: the one left must be out.bmp, so a temporary file left
  // behind would make it 2.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(Picture, LoadFailuresNameTheFileAndTheFault) {
  testing::TempDir dir;
  std::vector<std::uint8_t> truncated = testing::HandMadeBmp24(5, 3, Numbered(5, 3));
  // Three rows of 16 bytes make 48 bytes of pixels. Without the last 10 the header is whole but
  // the final row is not.
  truncated.erase(truncated.end() - 10, truncated.end());
  testing::WriteFile(dir / "truncated.bmp", truncated);
  testing::WriteFile(dir / "text.bmp", {'h', 'e', 'l', 'l', 'o'});
  std::vector<std::uint8_t> too_tall = testing::HandMadeBmp24(4, 4, Numbered(4, 4));
  // The height is stored from offset 22 with its low byte first, so the two bytes make 0x1010 =
  // 4112. The file still has only its 4 rows of 12 bytes.
  too_tall[22] = 0x10;  // height 4 -> 4112 rows the file cannot hold
  too_tall[23] = 0x10;
  testing::WriteFile(dir / "tall.bmp", too_tall);

  const std::pair<std::string, std::string> cases[] = {
      {"missing.bmp", "does not exist"},
      {"truncated.bmp", "truncated"},
      {"text.bmp", "not a picture file Orvex reads"},
      {"tall.bmp", "truncated"},
  };
  // The message must hold the full path as well as the fault. Only Error is caught: an exception
  // of another type escapes the loop and fails the test.
  for (const auto& [name, fault] : cases) {
    const std::string path = (dir / name).string();
    try {
      LoadPicture(path);
      ADD_FAILURE() << name << " loaded";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(fault), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace orvex
