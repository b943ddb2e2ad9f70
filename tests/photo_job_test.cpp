// Photos through the batch run: the same levels as through a bitmap, upright results,
// the size judged before decoding, and names that neither stack nor collide.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/batch_run.h"
#include "engine/result_path.h"
#include "io/picture_file.h"
#include "listed_jobs.h"
#include "photo_fixtures.h"
#include "recording_observer.h"
#include "test_images.h"

namespace orvex {
namespace {

namespace fs = std::filesystem;
using vips::VImage;

std::string ResultName(const std::string& base, const char* extension) {
  return base + "_FI_SLOPE_5_WPGW_SS_0.01" + extension;
}

class PhotoJobTest : public ::testing::Test {
 protected:
  BatchResult Run() {
    SystemClock clock;
    return RunBatch(jobs_, settings_, observer_, cancel_, clock);
  }
  bool Logged(const std::string& part) const {
    for (const std::string& line : observer_.lines)
      if (line.find(part) != std::string::npos) return true;
    return false;
  }

  testing::TempDir dir_;
  JobTable jobs_;
  BatchSettings settings_;
  testing::RecordingObserver observer_;
  CancellationToken cancel_;
};

// The same picture as a bitmap, an untagged PNG and a JPEG: the PNG is read to the same
// levels and enhanced to the same result; the JPEG differs by its own loss only.
TEST_F(PhotoJobTest, APhotoGivesTheLevelsOfTheSamePictureAsABitmap) {
  const int width = 24, height = 16;
  const std::vector<testing::Bgr> pixels = testing::PhotoLikePixels(width, height, 5);
  testing::WriteFile(dir_ / "p.bmp", testing::HandMadeBmp24(width, height, pixels));
  std::vector<int> samples;
  for (const testing::Bgr& p : pixels) samples.insert(samples.end(), {p[2], p[1], p[0]});
  const VImage image = testing::ImageFromSamples(width, height, 3, samples, false, VIPS_INTERPRETATION_sRGB);
  testing::SaveFixture(image, dir_ / "q.png", PictureFormat::Png);
  testing::SaveFixture(image, dir_ / "r.jpg", PictureFormat::Jpeg, VImage::option()->set("Q", 100));

  const Picture bitmap = LoadPicture((dir_ / "p.bmp").string());
  EXPECT_EQ(testing::MaxDifference(LoadPicture((dir_ / "q.png").string()), bitmap), 0);
  EXPECT_LE(testing::MaxDifference(LoadPicture((dir_ / "r.jpg").string()), bitmap), 4);

  jobs_.Append(testing::DefaultJob(dir_ / "p.bmp"));
  jobs_.Append(testing::DefaultJob(dir_ / "q.png", PictureFormat::Bmp));
  ASSERT_EQ(Run().outcome, BatchOutcome::Completed);
  // The same bitmap but for the resolution in its header: the PNG states one (libvips
  // writes one into every PNG), the hand-made bitmap none.
  std::vector<std::uint8_t> from_png = testing::ReadFile(dir_ / ResultName("q", ".bmp"));
  std::vector<std::uint8_t> from_bitmap = testing::ReadFile(dir_ / ResultName("p", ".bmp"));
  for (auto* file : {&from_png, &from_bitmap}) std::fill(file->begin() + 38, file->begin() + 46, 0);
  EXPECT_EQ(from_png, from_bitmap);
}

// A portrait photo from a turned camera gives an upright result in its own format, its
// maker kept and its orientation reset.
TEST_F(PhotoJobTest, APortraitJpegGivesAnUprightJpeg) {
  VImage photo = testing::BlockImage(4, 2).copy();
  photo.set(VIPS_META_ORIENTATION, 6);
  photo.set("exif-ifd0-Make", "OrvexCam");
  testing::SaveFixture(photo, dir_ / "portrait.jpeg", PictureFormat::Jpeg);
  jobs_.Append(testing::DefaultJob(dir_ / "portrait.jpeg"));
  ASSERT_EQ(Run().outcome, BatchOutcome::Completed);

  const VImage result = testing::Inspect(dir_ / ResultName("portrait", ".jpg"));
  EXPECT_EQ(result.width(), 16);
  EXPECT_EQ(result.height(), 32);
  EXPECT_EQ(result.get_int(VIPS_META_ORIENTATION), 1);
  EXPECT_NE(std::string(result.get_string("exif-ifd0-Make")).find("OrvexCam"), std::string::npos);
}

TEST_F(PhotoJobTest, AHeifSourceGivesAPngResult) {
  testing::SaveFixture(testing::BlockImage(2, 2), dir_ / "phone.heic", PictureFormat::Heif);
  jobs_.Append(testing::DefaultJob(dir_ / "phone.heic"));
  ASSERT_EQ(Run().outcome, BatchOutcome::Completed);
  EXPECT_EQ(SniffPictureFormat(testing::ReadFile(dir_ / ResultName("phone", ".png"))), PictureFormat::Png);
}

// A TIFF with a thumbnail in front of its photo is processed at the photo's size, and
// the log says which page that was.
TEST_F(PhotoJobTest, AMultiPageTiffIsProcessedAtItsLargestPage) {
  const VImage thumbnail = testing::ImageFromSamples(1, 1, 3, {250, 0, 0}, false, VIPS_INTERPRETATION_sRGB).zoom(8, 8);
  testing::WriteFile(dir_ / "scan.tif", testing::MultiPageTiff({thumbnail, testing::BlockImage(4, 3)}));
  jobs_.Append(testing::DefaultJob(dir_ / "scan.tif"));
  ASSERT_EQ(Run().outcome, BatchOutcome::Completed);

  EXPECT_TRUE(Logged("Width: 32 pixels"));
  EXPECT_TRUE(Logged("Height: 24 pixels"));
  EXPECT_TRUE(Logged("using page 2")) << ::testing::PrintToString(observer_.lines);
  const VImage result = testing::Inspect(dir_ / ResultName("scan", ".tif"));
  EXPECT_EQ(result.width(), 32);
  EXPECT_EQ(result.height(), 24);
}

// A header claiming gigapixels is refused at once, with the need and the available
// amount, before anything is decoded.
TEST_F(PhotoJobTest, AHeaderClaimingGigapixelsIsRefusedBeforeDecoding) {
  testing::SaveFixture(testing::BlockImage(2, 2), dir_ / "small.png", PictureFormat::Png);
  std::vector<std::uint8_t> png = testing::ReadFile(dir_ / "small.png");
  testing::ClaimPngSize(png, 100000, 100000);
  testing::WriteFile(dir_ / "huge.png", png);
  testing::SaveFixture(testing::BlockImage(2, 2), dir_ / "small.jpg", PictureFormat::Jpeg);
  std::vector<std::uint8_t> jpeg = testing::ReadFile(dir_ / "small.jpg");
  testing::ClaimJpegSize(jpeg, 65000, 65000);
  testing::WriteFile(dir_ / "huge.jpg", jpeg);

  for (const char* name : {"huge.png", "huge.jpg"}) {
    SCOPED_TRACE(name);
    // By default the pixel limit refuses it, from the header too.
    jobs_.Clear();
    settings_.pixel_limit.most = kDefaultMostPixels;
    jobs_.Append(testing::DefaultJob(dir_ / name));
    const BatchResult limited = Run();
    ASSERT_EQ(limited.outcome, BatchOutcome::Failed);
    EXPECT_NE(limited.error.find("more than the limit of 200 million"), std::string::npos) << limited.error;

    // Without it, the memory check does.
    jobs_.Clear();
    observer_.lines.clear();
    settings_.pixel_limit.most.reset();
    jobs_.Append(testing::DefaultJob(dir_ / name));
    const BatchResult result = Run();
    ASSERT_EQ(result.outcome, BatchOutcome::Failed);
    EXPECT_EQ(result.error.rfind("Not enough memory for \"" + (dir_ / name).string() + "\"", 0), 0u) << result.error;
    EXPECT_NE(result.error.find("it needs about"), std::string::npos) << result.error;
    EXPECT_NE(result.error.find("available"), std::string::npos) << result.error;
    ASSERT_GE(observer_.lines.size(), 2u);
    EXPECT_EQ(observer_.lines[observer_.lines.size() - 2], "Memory allocation...");
    EXPECT_EQ(observer_.lines.back(), "Saved 0, skipped 0, failed 1, passed over 0.");
  }
}

// A run over a folder twice sees the first run's results among the sources: they are
// skipped with a line in the log. A result named without its source is processed.
TEST_F(PhotoJobTest, ResultsWhoseSourcesAreInTheRunAreSkipped) {
  testing::SaveFixture(testing::BlockImage(2, 2), dir_ / "coffee.png", PictureFormat::Png);
  testing::SaveFixture(testing::BlockImage(2, 2), dir_ / ResultName("coffee", ".png"), PictureFormat::Png);
  testing::SaveFixture(testing::BlockImage(2, 2), dir_ / ResultName("lone", ".png"), PictureFormat::Png);
  jobs_.Append(testing::DefaultJob(dir_ / ResultName("coffee", ".png")));
  jobs_.Append(testing::DefaultJob(dir_ / "coffee.png"));
  jobs_.Append(testing::DefaultJob(dir_ / ResultName("lone", ".png")));
  ASSERT_EQ(Run().outcome, BatchOutcome::Completed);

  EXPECT_TRUE(Logged("Skipping " + (dir_ / ResultName("coffee", ".png")).string() + ": it is the result of " +
                     (dir_ / "coffee.png").string()));
  EXPECT_FALSE(fs::exists(dir_ / ResultName(ResultName("coffee", ""), ".png")));
  EXPECT_TRUE(fs::exists(dir_ / ResultName(ResultName("lone", ""), ".png")));
  ASSERT_EQ(observer_.saved.size(), 2u);
  EXPECT_EQ(observer_.progress.back(), std::make_pair(3, 3));
}

// Sources whose names differ only in their extension would give one result name; the
// later is refused instead of replacing the earlier's result.
TEST_F(PhotoJobTest, TwoSourcesNeverShareAResult) {
  testing::SaveFixture(testing::BlockImage(2, 2), dir_ / "x.jpg", PictureFormat::Jpeg);
  testing::SaveFixture(testing::BlockImage(3, 3), dir_ / "x.tif", PictureFormat::Tiff);
  jobs_.Append(testing::DefaultJob(dir_ / "x.jpg", PictureFormat::Png));
  jobs_.Append(testing::DefaultJob(dir_ / "x.tif", PictureFormat::Png));
  const BatchResult result = Run();
  ASSERT_EQ(result.outcome, BatchOutcome::Failed);
  EXPECT_NE(result.error.find("saved the result of \"" + (dir_ / "x.jpg").string() + "\""), std::string::npos)
      << result.error;
  EXPECT_EQ(testing::Inspect(dir_ / ResultName("x", ".png")).width(), 16);
}

}  // namespace
}  // namespace orvex
