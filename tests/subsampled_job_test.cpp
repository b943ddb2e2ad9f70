// Sub-sampled jobs through the batch run and through the orvex-cli binary.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "appearance/distance_table.h"
#include "appearance/progress_lines.h"
#include "appearance/visual_appearance.h"
#include "cli_process.h"
#include "engine/batch_run.h"
#include "engine/result_path.h"
#include "io/picture.h"
#include "io/picture_file.h"
#include "io/picture_planes.h"
#include "listed_jobs.h"
#include "recording_log.h"
#include "recording_observer.h"
#include "scaling/mean_gray.h"
#include "scaling/tone_scaling.h"
#include "subsample/full_resolution_rebuild.h"
#include "subsample/subsample_image.h"
#include "test_images.h"

namespace orvex {
namespace {

using testing::RecordingLog;
using testing::RecordingObserver;

// StagesOfSubsampledJob scales with the whole picture's mean gray without looking at
// KeepOriginalGray, so the flag has to be set here for both to describe the same job.
ImageJob SubsampledJob(const std::filesystem::path& file, int factor) {
  ImageJob job = testing::DefaultJob(file);
  job.SubsetMode = SubsetMode::Subsampled;
  job.SubFactor = factor;
  job.KeepOriginalGray = true;
  return job;
}

// The seed is fixed, so two calls with the same size write the same pixels. The file goes away
// with `dir`, which therefore has to outlive every use of the returned path.
std::filesystem::path WritePhoto(const testing::TempDir& dir, const std::string& name, int width,
                                 int height) {
  const auto path = dir / name;
  testing::WriteFile(path, testing::HandMadeBmp24(width, height,
                                                  testing::PhotoLikePixels(width, height, 4)));
  return path;
}

// The stages of a sub-sampled WP+GW job called one by one: the mean gray over the whole
// picture, the pass and the scaling over the small grid, the rebuild at full size.
IntPlaneSet StagesOfSubsampledJob(const ImageJob& job) {
  const Picture picture = LoadPicture(job.FileName);
  const int width = picture.width();
  const int height = picture.height();
  const int f = job.SubFactor;
  FloatPlaneSet input(width, height);
  CopyPictureToPlanes(picture, input);
  // Has to come before SubsampleImage, which gets `input` as source and destination alike: from
  // then on the full-size pixels are in `original`, and `input` serves as the small grid.
  const MeanGray gray = ChannelMeanGray(input, width, height);
  FloatPlaneSet original(width, height);
  SubsampleImage(input, input, width, height, f, original);

  // Integer division drops the remainder: 100 x 75 by 8 gives 12 x 9, which covers 96 x 72 pixels
  // and leaves four columns and three rows outside any whole block.
  const int small_width = width / f;
  const int small_height = height / f;
  DistanceTable weights(small_width, small_height);
  FillDistanceTable(job.DistanceKind, job.Alfa, weights);
  FloatPlaneSet appearance(small_width, small_height);
  NullLogSink log;
  const CancellationToken cancel;
  // EXPECT rather than ASSERT, because a fatal assertion returns without a value and does not
  // compile in a function that returns a plane set.
  EXPECT_TRUE(ComputeVisualAppearance(AppearanceEngine::Reference, input, appearance, small_width,
                                      small_height, job.Shape, job.InverseSlope, weights,
                                      {log, cancel, 1}));
  // Full size from the start, although the scaling is given only the small grid's dimensions: the
  // rebuild receives the scaled levels through this same set and leaves the whole picture in it.
  IntPlaneSet output(width, height);
  ScaleWhitePointGrayWorld(appearance, gray, output, small_width, small_height);
  EXPECT_TRUE(RebuildFullResolution(f, original, input, output, width, height, 0, cancel));
  return output;
}

// The sizes are asserted first, so the loops cannot index `expected` outside its planes. A failed
// assertion leaves this function at the first differing value, but the calling test carries on
// after it.
void ExpectResultFile(const std::string& path, const IntPlaneSet& expected) {
  const testing::DecodedBmp result = testing::DecodeBmp24(testing::ReadFile(path));
  ASSERT_EQ(result.width, expected.width());
  ASSERT_EQ(result.height, expected.height());
  for (int y = 0; y < result.height; ++y)
    for (int x = 0; x < result.width; ++x)
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(result.pixels[static_cast<std::size_t>(y) * result.width + x][c],
                  expected.at(c, x, y))
            << "channel " << c << " at " << x << ", " << y;
}

// Drives the program's own ProgressLines over `width` columns, so the expected log follows its
// format instead of repeating it. The width to pass is that of the grid the pass runs on, not the
// picture's.
std::vector<std::string> ProgressOfAPass(int width) {
  RecordingLog log;
  ProgressLines progress(width, log);
  progress.Start();
  for (int x = 0; x < width; ++x) progress.ColumnStarting(x);
  progress.Finish();
  return log.lines;
}

// GoogleTest builds a new fixture for each test, so the directory, the job table, the recorded
// lines and a cancelled token do not carry over. `dir_` is declared first and so destroyed last.
class SubsampledJobTest : public ::testing::Test {
 protected:
  // Jobs and observer callbacks have to be in place before this call. The engine is the Reference
  // one because StagesOfSubsampledJob computes its expected levels with it; what else a test needs
  // is read from `observer_`.
  BatchOutcome Run() {
    settings_.engine = AppearanceEngine::Reference;
    return RunBatch(jobs_, settings_, observer_, cancel_, SystemClock()).outcome;
  }

  // The log from "Loading image..." to the "Saving image " line.
  std::vector<std::string> ComputationLog() const {
    // The second search starts where the first stopped. Without a "Loading image..." line both end
    // at end() and the result is empty; without a "Saving image " line it runs to the log's end,
    // and the guard keeps `last + 1` from stepping past it.
    const auto& lines = observer_.lines;
    const auto first = std::find(lines.begin(), lines.end(), "Loading image...");
    const auto last = std::find_if(first, lines.end(), [](const std::string& line) {
      return line.rfind("Saving image ", 0) == 0;
    });
    return {first, last == lines.end() ? last : last + 1};
  }

  testing::TempDir dir_;
  JobTable jobs_;
  BatchSettings settings_;
  RecordingObserver observer_;
  CancellationToken cancel_;
};

TEST_F(SubsampledJobTest, ComparesAndScalesOnTheSmallGridAndRebuildsTheFullPicture) {
  // 100 x 75 by 8: the pass and the scaling run at 12 x 9, and the mean gray is the
  // whole picture's, taken before the block averaging.
  const ImageJob job = SubsampledJob(WritePhoto(dir_, "harbour.bmp", 100, 75), 8);
  jobs_.Append(job);
  ASSERT_EQ(Run(), BatchOutcome::Completed);

  const std::string result = BuildResultPath(job, PictureFormat::Bmp, ".");
  EXPECT_EQ(std::filesystem::path(result).filename(), "harbour_LLL_8_SLOPE_5_WPGW_SS_0.01_KOG_.bmp");
  std::vector<std::string> expected{"Loading image...",
                                    "Calculating the mean gray of the original image",
                                    "Creating subsampled image..."};
  // Twelve columns, from 100 / 8; a pass over the full picture would report progress for 100.
  for (const std::string& line : ProgressOfAPass(12)) expected.push_back(line);
  expected.push_back("Generating full image using Local Linear LUT...");
  expected.push_back("Saving image " + result + "...");
  EXPECT_EQ(ComputationLog(), expected);
  ExpectResultFile(result, StagesOfSubsampledJob(job));
}

TEST_F(SubsampledJobTest, AFactorBeyondThePictureKeepsEveryLevelWithinOneBelowTheSource) {
  // An empty small grid: the pass runs over no pixels and every curve is the identity;
  // only the rounding of the blend may take a pixel one level down.
  const auto source = WritePhoto(dir_, "tiny.bmp", 20, 14);
  // 20 / 32 and 14 / 32 are both 0, hence the 0 x 0 grid.
  jobs_.Append(SubsampledJob(source, 32));
  ASSERT_EQ(Run(), BatchOutcome::Completed);

  // Even a pass without columns has to report its completion, and just once.
  EXPECT_EQ(std::count(observer_.lines.begin(), observer_.lines.end(), "100%"), 1);
  const auto before = testing::DecodeBmp24(testing::ReadFile(source));
  ASSERT_EQ(observer_.saved.size(), 1u);
  const auto after = testing::DecodeBmp24(testing::ReadFile(observer_.saved[0].result_path));
  ASSERT_EQ(after.pixels.size(), before.pixels.size());
  for (std::size_t i = 0; i < before.pixels.size(); ++i)
    for (int c = 0; c < 3; ++c) {
      const int v = before.pixels[i][c];
      const int rebuilt = after.pixels[i][c];
      // Compared as ints, so for a source level of 0 the alternative is -1, which no byte can
      // equal: black has to stay black instead of wrapping to 255.
      ASSERT_TRUE(rebuilt == v || rebuilt == v - 1) << "pixel " << i << ": " << v << " -> " << rebuilt;
    }
}

TEST_F(SubsampledJobTest, CancellingDuringTheRebuildSavesNothing) {
  const ImageJob job = SubsampledJob(WritePhoto(dir_, "dusk.bmp", 40, 30), 4);
  jobs_.Append(job);
  // Cancels from inside the run, at the line that announces the rebuild, so the stop falls after
  // the pass and before the saving.
  observer_.on_line = [this](const std::string& line) {
    if (line == "Generating full image using Local Linear LUT...") cancel_.Cancel();
  };
  EXPECT_EQ(Run(), BatchOutcome::Cancelled);
  EXPECT_FALSE(std::filesystem::exists(BuildResultPath(job, PictureFormat::Bmp, ".")));
  // Guards the index below: with fewer than two lines the unsigned `size() - 2` would wrap around.
  ASSERT_GE(observer_.lines.size(), 2u);
  EXPECT_EQ(observer_.lines[observer_.lines.size() - 2], "Generating full image using Local Linear LUT...");
  // Directly after the rebuild line, so no "Saving image " line came between. The cancelled job
  // appears in none of the four counts.
  EXPECT_EQ(observer_.lines.back(), "Saved 0, skipped 0, failed 0, passed over 0.");
}

TEST(SubsampledJobCli, EnhancesASubsampledPhotoEndToEnd) {
  const testing::TempDir dir;
  const auto photo = WritePhoto(dir, "meadow.bmp", 64, 48);
  const testing::ChildOutcome run = testing::RunCli(
      {"--engine", "reference", "--keep-gray", "--subsample", "8", photo.string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;

  const std::string result = (dir / "meadow_LLL_8_SLOPE_5_WPGW_SS_0.01_KOG_.bmp").string();
  // A missing line gives npos, the largest value, so the EXPECT_LT that has it on the left fails.
  // `saving` is never on the left, which is why it needs its own check.
  const auto subsampling = run.out.find("Creating subsampled image...\n");
  const auto pass = run.out.find("Calculating visual appearance...\n");
  const auto rebuild = run.out.find("Generating full image using Local Linear LUT...\n");
  const auto saving = run.out.find("Saving image " + result + "...\n");
  ASSERT_NE(saving, std::string::npos) << run.out;
  EXPECT_LT(subsampling, pass);
  EXPECT_LT(pass, rebuild);
  EXPECT_LT(rebuild, saving);
  // The job built here has to mirror the command line above; options not given there are expected
  // to match those of DefaultJob.
  ExpectResultFile(result, StagesOfSubsampledJob(SubsampledJob(photo, 8)));
}

}  // namespace
}  // namespace orvex
