// A stop reaches a large photo's decoding and the writing of its result, each of which
// takes seconds, instead of waiting for them to end.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "child_processes.h"
#include "engine/batch_run.h"
#include "engine/job_parameters.h"
#include "engine/result_path.h"
#include "io/picture_file.h"
#include "listed_jobs.h"
#include "photo_fixtures.h"
#include "recording_observer.h"
#include "sanitizer.h"
#include "slow_photo_fixtures.h"
#include "test_images.h"

namespace orvex {
namespace {

namespace fs = std::filesystem;
using std::chrono::steady_clock;
using vips::VImage;

// A 64-megapixel PNG of 16-bit samples, gradients under noise so that it neither
// compresses to nothing nor fills the disk: decoding it took 2 s on the build machine,
// writing a result of its size 5 s. A job that waited for either to end, or for the
// decoding's end once its pixels had begun, would end over a second after the stop.
// Under the sanitizers, where our part of each strip runs several times slower, half the
// pixels last as long.
void WriteLargePng(const fs::path& path) {
  testing::StartVips();
  const int kWidth = testing::kAddressSanitizer ? 5600 : 8000;
  const int kHeight = kWidth;
  const VImage place = VImage::xyz(kWidth, kHeight);
  const auto noise = [&] { return VImage::gaussnoise(kWidth, kHeight, VImage::option()->set("sigma", 3000.0)); };
  const VImage red = place[0] * (50000.0 / kWidth) + noise();
  const VImage green = place[1] * (50000.0 / kHeight) + noise();
  const VImage blue = (place[0] + place[1]) * (25000.0 / kHeight) + noise();
  testing::SaveFixture(VImage::bandjoin({red, green, blue}).cast(VIPS_FORMAT_USHORT).copy(
                           VImage::option()->set("interpretation", VIPS_INTERPRETATION_RGB16)),
                       path, PictureFormat::Png, VImage::option()->set("compression", 1));
}

// A stop given before they start: a photo of every format decodes to nothing, and no
// format's saving leaves a file, as the source decoded without one shows they would.
TEST(PhotoStop, AStoppedDecodingGivesNothingAndAStoppedSavingLeavesNoFile) {
  testing::TempDir dir;
  CancellationToken stopped;
  stopped.Cancel();
  const CancellationToken going;
  const VImage blocks = testing::BlockImage(40, 30);
  testing::SaveFixture(blocks, dir / "photo.png", PictureFormat::Png);
  const Picture picture = PictureReader((dir / "photo.png").string()).Decode().picture;
  fs::remove(dir / "photo.png");
  for (const PictureFormat format :
       {PictureFormat::Jpeg, PictureFormat::Png, PictureFormat::Tiff, PictureFormat::Webp, PictureFormat::Bmp}) {
    const std::string name(PictureFormatName(format));
    SCOPED_TRACE(name);
    const fs::path result = dir / ("result-" + name);
    if (format != PictureFormat::Bmp) {
      // A bitmap is read from memory at once; only photos decode for seconds.
      const fs::path source = dir / ("source-" + name);
      testing::SaveFixture(blocks, source, format);
      EXPECT_FALSE(PictureReader(source.string()).Decode(stopped).has_value());
      ASSERT_TRUE(PictureReader(source.string()).Decode(going).has_value());
      fs::remove(source);
    }
    EXPECT_FALSE(SavePicture(picture, {}, result.string(), {format, 95}, stopped));
    EXPECT_TRUE(fs::is_empty(dir.path())) << "no result, no temporary file";
    EXPECT_TRUE(SavePicture(picture, {}, result.string(), {format, 95}, going));
    EXPECT_TRUE(fs::exists(result));
    fs::remove(result);
  }
}

// A stop `after_ms` after the job logs `stop_after`: while the picture's memory is filled,
// amid its pixels, amid the saving.
struct StopCase {
  const char* what;
  fs::path source;
  ResultFormat format;
  const char* stop_after;
  const char* never_logged;
  int after_ms;
};

// The job ends as stopped within a second of the stop, without the steps after the one
// stopped, and leaves the folder as it was and no process behind.
void ExpectTheStopEndsTheJob(const StopCase& c) {
  SCOPED_TRACE(std::string(c.what) + ": " + c.stop_after + " + " + std::to_string(c.after_ms) + " ms");
  const auto folder = [&] {
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(c.source.parent_path()))
      files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    return files;
  };
  const std::vector<std::string> before = folder();
  JobTable jobs;
  // Sub-sampled, so that the work between decoding and saving takes little time.
  JobParameters parameters;
  parameters.subset = SubsetMode::Subsampled;
  parameters.factor = 32;
  parameters.format = c.format;
  jobs.Append(MakeImageJob(c.source.string(), parameters));
  BatchSettings settings;
  testing::RecordingObserver observer;
  CancellationToken cancel;
  std::optional<steady_clock::time_point> stopped_at;
  std::thread stopper;
  observer.on_line = [&](const std::string& line) {
    if (stopper.joinable() || !line.starts_with(c.stop_after)) return;
    stopper = std::thread([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(c.after_ms));
      stopped_at = steady_clock::now();
      cancel.Cancel();
    });
  };
  SystemClock clock;
  const BatchResult result = RunBatch(jobs, settings, observer, cancel, clock);
  const steady_clock::time_point ended = steady_clock::now();
  ASSERT_TRUE(stopper.joinable()) << "never reached " << c.stop_after;
  stopper.join();
  EXPECT_EQ(result.outcome, BatchOutcome::Cancelled) << result.error;
  EXPECT_EQ(result.stopped, "the image in progress was not saved");
  ASSERT_TRUE(stopped_at.has_value());
  const double seconds = std::chrono::duration<double>(ended - *stopped_at).count();
  EXPECT_LT(seconds, 1.0) << "the job went on after the stop";
  std::printf("%s, %s + %d ms: ended %.3f s after the stop\n", c.what, c.stop_after, c.after_ms, seconds);
  for (const std::string& line : observer.lines) EXPECT_FALSE(line.starts_with(c.never_logged)) << line;
  EXPECT_EQ(folder(), before) << "no result, no temporary file";
  EXPECT_EQ(testing::ChildProcesses(), std::vector<std::string>{}) << "a process left running or unreaped";
}

TEST(PhotoStop, AStopDuringDecodingOrSavingEndsTheJobWithinASecondAndLeavesNoFile) {
  testing::TempDir dir;
  const fs::path source = dir / "large.png";
  WriteLargePng(source);
  for (const StopCase& c : {StopCase{"PNG", source, {}, "Memory allocation...", "Precalculation of parameters...", 100},
                            StopCase{"PNG", source, {}, "Memory allocation...", "Precalculation of parameters...", 700},
                            StopCase{"PNG", source, {}, "Saving image ", "Finished at ", 100}})
    ExpectTheStopEndsTheJob(c);
}

// A 17-megapixel photo as phones write them, a grid of 8 x 8 HEVC tiles, each of noise at
// quality 95 (the one tile's coded data stored once): decoding it took 2 to 3 s on the
// build machine, and saving its result as WebP 4 s.
fs::path WriteGridHeif(const testing::TempDir& dir) {
  testing::StartVips();
  const auto noise = [](int seed) {
    return VImage::gaussnoise(512, 512, VImage::option()->set("mean", 128)->set("sigma", 40)->set("seed", seed));
  };
  const fs::path tile = dir / "tile.heic";
  testing::SaveFixture(VImage::bandjoin({noise(1), noise(2), noise(3)})
                           .cast(VIPS_FORMAT_UCHAR)
                           .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB)),
                       tile, PictureFormat::Heif,
                       VImage::option()->set("Q", 95)->set("compression", VIPS_FOREIGN_HEIF_COMPRESSION_HEVC));
  const fs::path grid = dir / "phone.heic";
  testing::WriteFile(grid, testing::GridHeif(testing::ReadFile(tile), 8, 8));
  fs::remove(tile);
  return grid;
}

// A 12-megapixel AVIF of one coded picture, not a grid, of 12 bits a sample and chroma
// kept whole, flat so that it is written in about three seconds: libheif decodes it and
// converts its samples in one call that nothing reaches, which took 3 s on the build
// machine (8 bits and chroma halved take a third of that).
fs::path WriteSinglePictureAvif(const testing::TempDir& dir) {
  testing::StartVips();
  const fs::path avif = dir / "one-picture.avif";
  const VImage flat = VImage::black(4000, 3000, VImage::option()->set("bands", 3)) + 25600;
  testing::SaveFixture(
      flat.cast(VIPS_FORMAT_USHORT).copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_RGB16)), avif,
      PictureFormat::Heif,
      VImage::option()
          ->set("compression", VIPS_FOREIGN_HEIF_COMPRESSION_AV1)
          ->set("effort", 0)
          ->set("bitdepth", 12)
          ->set("subsample_mode", VIPS_FOREIGN_SUBSAMPLE_OFF));
  return avif;
}

// A 12-megapixel PNG whose alpha is noise (levels 125 to 131): libwebp codes a WebP
// result's alpha plane, losslessly, in 2.5 to 4.5 s on the build machine, without a look
// at its progress hook.
fs::path WriteNoisyAlphaPng(const testing::TempDir& dir) {
  testing::StartVips();
  const fs::path png = dir / "noisy-alpha.png";
  const VImage colour = VImage::black(4000, 3000, VImage::option()->set("bands", 3)) + 90;
  const VImage alpha = VImage::gaussnoise(4000, 3000, VImage::option()->set("mean", 128)->set("sigma", 3));
  testing::SaveFixture(colour.bandjoin(alpha).cast(VIPS_FORMAT_UCHAR).copy(
                           VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB)),
                       png, PictureFormat::Png, VImage::option()->set("compression", 1));
  return png;
}

// libheif decodes a HEIF photo, libpng an interlaced PNG and libwebp encodes a WebP result
// each in one call of its library, which the pipeline's strips do not reach: the stop
// reaches libpng through the reading of the source (its next read), and the photo
// codec's worker process, which decodes HEIF photos and encodes WebP results, is killed.
TEST(PhotoStop, AStopReachesTheDecodingsAndTheSavingThatALibraryDoesInOneCall) {
  testing::TempDir dir;
  const fs::path grid = WriteGridHeif(dir);
  const fs::path avif = WriteSinglePictureAvif(dir);
  // 41 megapixels of 16 bits: decoding it took 2 s on the build machine.
  const fs::path png = dir / "interlaced.png";
  testing::WriteInterlacedPng(png, 6400, 6400);
  const fs::path alpha = WriteNoisyAlphaPng(dir);
  for (const StopCase& c :
       {StopCase{"grid HEIF", grid, {}, "Memory allocation...", "Precalculation of parameters...", 300},
        StopCase{"AVIF of one picture", avif, {}, "Memory allocation...", "Precalculation of parameters...", 300},
        StopCase{"interlaced PNG", png, {}, "Memory allocation...", "Precalculation of parameters...", 300},
        StopCase{"grid HEIF as WebP", grid, PictureFormat::Webp, "Saving image ", "Finished at ", 500},
        StopCase{"noisy alpha as WebP", alpha, PictureFormat::Webp, "Saving image ", "Finished at ", 1000}})
    ExpectTheStopEndsTheJob(c);
}

// A run that overlaps its jobs decodes the next photo while the one before is computed.
// A stop then, or once that photo's turn has come and waits for its decoding, ends the run
// within a second (the decoding ahead stops too), says the image in progress was not
// saved, and leaves no file of the photo decoded ahead; while the one before was computed,
// the run never told of the photo decoded ahead at all.
TEST(PhotoStop, AStopWhileTheNextPhotoIsDecodedAheadEndsTheRun) {
  testing::TempDir dir;
  const fs::path before = dir / "before.bmp";
  testing::WriteFile(before, testing::HandMadeBmp24(600, 400, testing::PhotoLikePixels(600, 400, 5)));
  // 41 megapixels of 16 bits, which libpng reads whole before its first row: 2 s.
  const fs::path ahead = dir / "ahead.png";
  testing::WriteInterlacedPng(ahead, 6400, 6400);
  JobParameters parameters;
  parameters.format = PictureFormat::Bmp;
  const ImageJob before_job = MakeImageJob(before.string(), parameters);
  const std::string before_result = BuildResultPath(before_job, PictureFormat::Bmp, ".");
  const std::vector<SourcedJob> items = {{SourcedJob::Kind::Job, before_job, {}, 0, 0},
                                         {SourcedJob::Kind::Job, MakeImageJob(ahead.string(), parameters), {}, 1, 1}};

  struct Case {
    const char* what;
    const char* stop_after;  // a line of the photo before
    int after_ms;
    bool before_saved;
  };
  for (const Case& c : {Case{"while the photo before is computed", "Calculating visual appearance...", 0, false},
                        Case{"while its turn waits for it", "Saving image ", 300, true}}) {
    SCOPED_TRACE(c.what);
    fs::remove(before_result);
    testing::EventLines events;
    CancellationToken cancel;
    std::optional<steady_clock::time_point> stopped_at;
    std::thread stopper;
    events.on_line = [&](const std::string& line) {
      if (stopper.joinable() || !line.starts_with(std::string("log ") + c.stop_after)) return;
      stopper = std::thread([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(c.after_ms));
        stopped_at = steady_clock::now();
        cancel.Cancel();
      });
    };
    const BatchSettings settings;
    const SystemClock clock;
    testing::ListedJobs source(items, true);
    RunTally tally;
    {
      JobRunner runner(settings, events, cancel, clock);
      tally = RunJobs(source, runner, events, {false, 2, true}, cancel);
    }
    const steady_clock::time_point ended = steady_clock::now();
    ASSERT_TRUE(stopper.joinable()) << "never reached " << c.stop_after;
    stopper.join();
    ASSERT_TRUE(stopped_at.has_value());
    EXPECT_TRUE(tally.cancelled);
    EXPECT_EQ(StoppedImageText(tally), "the image in progress was not saved");
    const double seconds = std::chrono::duration<double>(ended - *stopped_at).count();
    EXPECT_LT(seconds, 1.0) << "the run went on after the stop";
    std::printf("%s: ended %.3f s after the stop\n", c.what, seconds);
    EXPECT_EQ(fs::exists(before_result), c.before_saved);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir.path())) left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    std::vector<std::string> expected = {"ahead.png", "before.bmp"};
    if (c.before_saved) expected.push_back(fs::path(before_result).filename().string());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected) << "nothing of the photo decoded ahead, no temporary file";
    if (!c.before_saved) {
      for (const std::string& line : events.lines) EXPECT_EQ(line.find("ahead.png"), std::string::npos) << line;
    }
  }
}

}  // namespace
}  // namespace orvex
