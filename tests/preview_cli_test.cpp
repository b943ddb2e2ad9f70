// orvex-cli --preview N through the real program: the file it saves, its pixels, how it is
// written and skipped, and the memory check it passes.
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli_process.h"
#include "engine/job_parameters.h"
#include "engine/result_path.h"
#include "fault_harness.h"
#include "sanitizer.h"
#include "test_images.h"
#include "view_fixtures.h"

namespace orvex::preview_cli_test {
namespace {

namespace fs = std::filesystem;
using testing::ChildOutcome;
using testing::Contains;
using testing::Describe;
using testing::RunCli;

std::set<std::string> NamesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

struct PreviewCase {
  const char* name;
  PictureFormat format;
  int width;
  int height;
  std::vector<std::string> options;
  JobParameters settings;  // what the options give
  int side;
};

JobParameters Settings(void (*change)(JobParameters&)) {
  JobParameters settings;
  change(settings);
  return settings;
}

class Preview : public ::testing::TestWithParam<PreviewCase> {};

// The file is named like the result with the side and ".png", it alone is saved, with the
// log line of a saved image, and its pixels are the engine's fast view of the same job on
// the photo as the program decodes it.
TEST_P(Preview, IsTheFastViewOfTheJobOnTheDecodedPhoto) {
  const PreviewCase& c = GetParam();
  testing::TempDir dir;
  const fs::path photo = dir / (std::string("photo.") + std::string(orvex::FormatRow(c.format).word));
  testing::MakePhoto(photo, c.format, c.width, c.height, 11);
  std::vector<std::string> arguments = {"--preview", std::to_string(c.side)};
  arguments.insert(arguments.end(), c.options.begin(), c.options.end());
  arguments.push_back(photo.string());
  const ChildOutcome run = RunCli(arguments);
  ASSERT_EQ(run.exit_code, 0) << Describe(run);

  const ImageJob job = MakeImageJob(photo.string(), c.settings);
  const std::string preview = BuildPreviewPath(job, ".", c.side);
  EXPECT_TRUE(Contains(run.out, "Saving image " + preview + "...\n")) << run.out;
  EXPECT_EQ(NamesIn(dir.path()), (std::set<std::string>{photo.filename().string(), fs::path(preview).filename().string()}));
  const Picture saved = testing::ReadSaved(preview);
  EXPECT_LE(std::max(saved.width(), saved.height()), c.side);
  EXPECT_EQ(testing::FirstDifference(saved, testing::FastViewOfFile(photo.string(), job, c.side)), "");
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, Preview,
    ::testing::Values(
        PreviewCase{"JpegDefaults", PictureFormat::Jpeg, 700, 500, {}, {}, 256},
        PreviewCase{"PngSubsampledSign", PictureFormat::Png, 640, 480, {"--subsample", "8", "--sign"},
                    Settings([](JobParameters& s) {
                      s.subset = SubsetMode::Subsampled;
                      s.factor = 8;
                      s.shape = Shape::Sign;
                    }),
                    100},
        // A side larger than the photo: the view is the job at the photo's own size.
        PreviewCase{"BitmapLargerSide", PictureFormat::Bmp, 120, 90, {"--scaling", "linear", "--alfa", "0.05", "--keep-gray"},
                    Settings([](JobParameters& s) {
                      s.scaling = Scaling::Linear;
                      s.alfa = 0.05;
                      s.keep_gray = true;
                    }),
                    1600},
        // The result's format is not the preview's.
        PreviewCase{"TiffWithAJpegResult", PictureFormat::Tiff, 333, 222, {"--format", "jpeg", "--slope", "2.5"},
                    Settings([](JobParameters& s) {
                      s.format = PictureFormat::Jpeg;
                      s.slope = 2.5;
                    }),
                    64},
        PreviewCase{"WebpPortrait", PictureFormat::Webp, 200, 501, {"--alfa", "0"},
                    Settings([](JobParameters& s) { s.alfa = 0; }), 128}),
    [](const ::testing::TestParamInfo<PreviewCase>& info) { return std::string(info.param.name); });

// Named with the user's locale's decimal separator, as results are.
TEST(PreviewCli, NameTakesTheLocalesDecimalSeparator) {
  testing::TempDir dir;
  testing::MakePhoto(dir / "lake.jpg", PictureFormat::Jpeg, 64, 48, 2);
  for (const auto& [locale, name] : {std::pair{"C", "lake_FI_SLOPE_5_WPGW_SS_0.01_PREVIEW_1600.png"},
                                     std::pair{"de_DE.UTF-8", "lake_FI_SLOPE_5_WPGW_SS_0,01_PREVIEW_1600.png"}}) {
    testing::CliOptions options;
    options.locale = locale;
    const ChildOutcome run = RunCli({"--quiet", "--preview", "1600", (dir / "lake.jpg").string()}, options);
    ASSERT_EQ(run.exit_code, 0) << Describe(run);
    EXPECT_TRUE(fs::exists(dir / name)) << locale;
  }
}

// In the output folder under the name it has beside its source; skipped, and reported so,
// when it exists; the report names the preview and the engine of the fast view.
TEST(PreviewCli, OutputFolderSkipExistingAndReport) {
  testing::TempDir dir;
  const fs::path photo = dir / "photo.png";
  testing::MakePhoto(photo, PictureFormat::Png, 300, 200, 4);
  const fs::path preview = dir / "out" / "photo_FI_SLOPE_5_WPGW_SS_0.01_PREVIEW_64.png";
  const std::vector<std::string> arguments = {"--skip-existing", "--output-dir", (dir / "out").string(), "--report",
                                              "-",             "--preview",    "64",                     photo.string()};
  const ChildOutcome first = RunCli(arguments);
  ASSERT_EQ(first.exit_code, 0) << Describe(first);
  EXPECT_TRUE(Contains(first.out, "\"result\":\"" + preview.string() + "\",\"status\":\"saved\"")) << first.out;
  // The fast view is the coarse grid's pass over the photo's own pixels.
  EXPECT_TRUE(Contains(first.out, "\"engine\":\"grid\"")) << first.out;
  // Beside it in the output folder, the record of its source.
  EXPECT_EQ(NamesIn(dir / "out"), (std::set<std::string>{preview.filename().string(),
                                                         "." + preview.filename().string() + ".source"}));

  testing::WriteFile(preview, {'n', 'o', 't', ' ', 'a', ' ', 'P', 'N', 'G'});
  const ChildOutcome second = RunCli(arguments);
  ASSERT_EQ(second.exit_code, 0) << Describe(second);
  EXPECT_TRUE(Contains(second.err, "Skipping " + photo.string() + ": its result " + preview.string() + " exists"))
      << second.err;
  EXPECT_TRUE(Contains(second.out, "\"status\":\"skipped\"")) << second.out;
  EXPECT_EQ(testing::ReadFile(preview), (std::vector<std::uint8_t>{'n', 'o', 't', ' ', 'a', ' ', 'P', 'N', 'G'}));
}

// Written as every result is, through a file renamed into place: a link planted at its
// name is replaced, never written through, and nothing else is left in the folder.
TEST(PreviewCli, IsWrittenWholeUnderItsNameNeverThroughALink) {
  testing::TempDir dir;
  const fs::path photo = dir / "photo.jpg";
  testing::MakePhoto(photo, PictureFormat::Jpeg, 200, 150, 5);
  const fs::path preview = dir / "photo_FI_SLOPE_5_WPGW_SS_0.01_PREVIEW_100.png";
  const std::vector<std::uint8_t> kept = {'k', 'e', 'e', 'p'};
  testing::WriteFile(dir / "elsewhere", kept);
  fs::create_symlink(dir / "elsewhere", preview);
  const ChildOutcome run = RunCli({"--quiet", "--preview", "100", photo.string()});
  ASSERT_EQ(run.exit_code, 0) << Describe(run);
  EXPECT_FALSE(fs::is_symlink(preview));
  EXPECT_EQ(testing::ReadFile(dir / "elsewhere"), kept);
  EXPECT_EQ(testing::FirstDifference(testing::ReadSaved(preview),
                                     testing::FastViewOfFile(photo.string(), MakeImageJob(photo.string(), {}), 100)),
            "");
  EXPECT_EQ(NamesIn(dir.path()), (std::set<std::string>{"elsewhere", "photo.jpg", preview.filename().string()}));
}

// A run over a folder passes over the previews and the sheet of its photo as it passes
// over its results, whatever the run saves.
TEST(PreviewCli, FolderRunsPassOverPreviewsAndSheets) {
  testing::TempDir dir;
  const fs::path folder = dir / "photos";
  fs::create_directories(folder);
  testing::MakePhoto(folder / "lake.jpg", PictureFormat::Jpeg, 120, 80, 6);
  const std::string preview = "lake_FI_SLOPE_5_WPGW_SS_0.01_PREVIEW_64.png";
  const std::string sheet = "lake_SHEET.png";
  const std::string result = "lake_FI_SLOPE_5_WPGW_SS_0.01.jpg";

  const struct {
    std::vector<std::string> options;
    const char* passed_over;  // the log line, or nothing
    std::set<std::string> after;
  } runs[] = {
      {{"--preview", "64"}, nullptr, {"lake.jpg", preview}},
      {{"--sheet", "--alfa", "0.01,0.1"}, "Passing over 1 result of pictures in ", {"lake.jpg", preview, sheet}},
      {{"--preview", "64"}, "Passing over 2 results of pictures in ", {"lake.jpg", preview, sheet}},
      {{}, "Passing over 2 results of pictures in ", {"lake.jpg", preview, sheet, result}},
      {{"--sheet"}, "Passing over 3 results of pictures in ", {"lake.jpg", preview, sheet, result}},
  };
  for (const auto& [options, passed_over, after] : runs) {
    std::vector<std::string> arguments = options;
    arguments.push_back(folder.string());
    SCOPED_TRACE(arguments.front());
    const ChildOutcome run = RunCli(arguments);
    ASSERT_EQ(run.exit_code, 0) << Describe(run);
    if (passed_over) {
      EXPECT_TRUE(Contains(run.out, passed_over + folder.string())) << run.out;
    }
    // One image each time: the photo's own.
    EXPECT_EQ(Occurrences(run.out, "Image: "), 1u) << run.out;
    EXPECT_TRUE(Contains(run.out, "Image: " + (folder / "lake.jpg").string() + "\n")) << run.out;
    EXPECT_EQ(NamesIn(folder), after);
  }
}

// The memory check holds a preview to what it holds, not to the full-size job: a job
// refused under an address-space limit has its preview saved under the same limit.
TEST(PreviewCli, IsNotRefusedByTheFullJobsMemoryCheck) {
  if (testing::kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer cannot run under an address-space limit";
  testing::TempDir dir;
  const fs::path photo = dir / "big.bmp";
  testing::MakePhoto(photo, PictureFormat::Bmp, 1500, 1200, 1);
  testing::CliOptions limited;
  limited.limits.address_space = rlim_t{1} << 30;
  const std::vector<std::string> options = {"--quiet", "--engine", "spectral", "--alfa", "0", "--threads", "64"};

  std::vector<std::string> full = options;
  full.push_back(photo.string());
  const ChildOutcome refused = RunCli(full, limited);
  EXPECT_EQ(refused.exit_code, 1) << Describe(refused);
  EXPECT_TRUE(Contains(refused.err, "Not enough memory for \"" + photo.string() + "\"")) << refused.err;

  for (const std::vector<std::string>& view : {std::vector<std::string>{"--preview", "64"}, {"--sheet"}}) {
    std::vector<std::string> arguments = options;
    arguments.insert(arguments.end(), view.begin(), view.end());
    arguments.push_back(photo.string());
    const ChildOutcome run = RunCli(arguments, limited);
    EXPECT_EQ(run.exit_code, 0) << view.front() << ": " << Describe(run);
  }
  EXPECT_EQ(NamesIn(dir.path()),
            (std::set<std::string>{"big.bmp", "big_FI_SLOPE_5_WPGW_SS_0_PREVIEW_64.png", "big_SHEET.png"}));
}

}  // namespace
}  // namespace orvex::preview_cli_test
