// The set-up stages of a job stop at a cancellation as its pass does: given a token that
// is already cancelled, each does at most its first slice of work and leaves the rest.
#include <cstring>

#include <gtest/gtest.h>

#include "appearance/distance_table.h"
#include "io/picture_planes.h"
#include "subsample/subsample_image.h"

namespace orvex {
namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 1024;  // many bands of rows, and many columns of blocks

// A token cancelled before the stage starts.
struct Cancelled : CancellationToken {
  Cancelled() { Cancel(); }
};

Picture WhitePicture() {
  Picture picture(kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y) std::memset(picture.row(y), 255, 3 * kWidth);
  return picture;
}

TEST(StageCancellation, TheTableOfWeightsStopsAndSaysSo) {
  DistanceTable table(kHeight, kHeight);
  const Cancelled cancel;
  EXPECT_FALSE(FillDistanceTable(kDistanceSurroundSilentSurround, 0.01f, table, cancel));
  EXPECT_EQ(table.at(kHeight - 1, 1), 0.0f);
  const CancellationToken going;
  EXPECT_TRUE(FillDistanceTable(kDistanceSurroundSilentSurround, 0.01f, table, going));
  EXPECT_GT(table.at(kHeight - 1, 1), 0.0f);
}

TEST(StageCancellation, TransfersAndBlockAveragingLeaveTheRestUndone) {
  const Cancelled cancel;
  const Picture white = WhitePicture();

  LevelPlaneSet levels(kWidth, kHeight);
  CopyPictureToPlanes(white, levels, 1, &cancel);
  EXPECT_EQ(levels.at(0, 0, 0), 0);  // the planes' pages are had first, and a stop ends that
  EXPECT_EQ(levels.at(0, kWidth - 1, kHeight - 1), 0);

  FloatPlaneSet floats(kWidth, kHeight);
  CopyPictureToPlanes(white, floats, 1, &cancel);
  EXPECT_EQ(floats.at(2, kWidth - 1, kHeight - 1), 0.0f);

  Picture out(kWidth, kHeight);
  CopyPlanesToPicture(levels, kWidth, kHeight, out, 1, &cancel);
  EXPECT_EQ(out.row(kHeight - 1)[0], 0);

  const CancellationToken going;
  CopyPictureToPlanes(white, levels, 1, &going);
  FloatPlaneSet means(kWidth / 2, kHeight / 2);
  SubsampleLevels(levels, means, kWidth, kHeight, 2, 1, &cancel);
  EXPECT_EQ(means.at(1, kWidth / 2 - 1, kHeight / 2 - 1), 0.0f);
  SubsampleLevels(levels, means, kWidth, kHeight, 2, 1, &going);
  EXPECT_EQ(means.at(1, kWidth / 2 - 1, kHeight / 2 - 1), 255.0f);

  FloatPlaneSet original(kWidth, kHeight);
  FloatPlaneSet average(kWidth / 2, kHeight / 2);
  CopyPictureToPlanes(white, floats, 1, &going);
  SubsampleImage(floats, average, kWidth, kHeight, 2, original, 1, &cancel);
  EXPECT_EQ(average.at(0, kWidth / 2 - 1, 0), 0.0f);
}

}  // namespace
}  // namespace orvex
