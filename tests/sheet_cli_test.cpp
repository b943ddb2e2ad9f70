// orvex-cli --sheet through the real program: the sheet's cells against the engine's own
// views of the same settings, its labels' places, and the refused lists.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli_process.h"
#include "engine/job_parameters.h"
#include "engine/job_product.h"
#include "engine/settings_preview.h"
#include "engine/sheet_labels.h"
#include "fault_harness.h"
#include "io/contact_sheet.h"
#include "io/picture_file.h"
#include "test_images.h"
#include "view_fixtures.h"

namespace orvex::sheet_cli_test {
namespace {

namespace fs = std::filesystem;
using testing::ChildOutcome;
using testing::Contains;
using testing::Describe;
using testing::RunCli;

struct SheetCase {
  const char* name;
  PictureFormat format;
  int width;
  int height;
  std::vector<std::string> options;
  std::vector<JobParameters> settings;  // what the options give, in the sheet's order
};

JobParameters With(double slope, double alfa, Scaling scaling = Scaling::WPGW, int factor = 0) {
  JobParameters settings;
  settings.shape = slope > 0 ? Shape::Slope : Shape::Sign;
  if (slope > 0) settings.slope = slope;
  settings.alfa = alfa;
  settings.scaling = scaling;
  if (factor > 0) {
    settings.subset = SubsetMode::Subsampled;
    settings.factor = factor;
  }
  return settings;
}

class Sheet : public ::testing::TestWithParam<SheetCase> {};

// The sheet is laid out for its cells' size and labels; its first cell is the photo
// reduced as the views are, every other cell the engine's fast view of its settings on
// the photo as the program decodes it, at the cells' size; around them only the frame
// and the labels.
TEST_P(Sheet, HoldsTheSourceThenEveryViewInItsCell) {
  const SheetCase& c = GetParam();
  testing::TempDir dir;
  const fs::path photo = dir / (std::string("photo.") + std::string(orvex::FormatRow(c.format).word));
  testing::MakePhoto(photo, c.format, c.width, c.height, 21);
  std::vector<std::string> arguments = {"--sheet"};
  arguments.insert(arguments.end(), c.options.begin(), c.options.end());
  arguments.push_back(photo.string());
  const ChildOutcome run = RunCli(arguments);
  ASSERT_EQ(run.exit_code, 0) << Describe(run);
  const fs::path path = dir / "photo_SHEET.png";
  EXPECT_TRUE(Contains(run.out, "Saving image " + path.string() + "...\n")) << run.out;
  const Picture saved = testing::ReadSaved(path);

  SettingsPreview preview(std::make_shared<const Picture>(LoadPicture(photo.string())), kSheetCellSide);
  const Picture& reduced = preview.ReducedSource();
  std::vector<std::string> labels = {std::string(kSheetSourceLabel)};
  for (const JobParameters& settings : c.settings) labels.push_back(SheetLabel(settings));
  const SheetLayout layout = LayOutSheet(reduced.width(), reduced.height(), labels);
  ASSERT_EQ(saved.width(), layout.width);
  ASSERT_EQ(saved.height(), layout.height);
  EXPECT_LE(layout.cell_width, kSheetCellSide);

  Picture expected = DrawSheetFrame(layout);
  const CancellationToken cancel;
  for (std::size_t i = 0; i < layout.cells.size(); ++i) {
    SCOPED_TRACE("cell " + std::to_string(i) + ": " + labels[i]);
    Picture cell;
    if (i == 0) {
      cell = testing::Crop(reduced, 0, 0, reduced.width(), reduced.height());
    } else {
      std::optional<PreviewPicture> view = preview.Fast(MakeImageJob(photo.string(), c.settings[i - 1]), cancel);
      ASSERT_TRUE(view);
      cell = std::move(view->picture);
    }
    ASSERT_EQ(cell.width(), layout.cell_width);
    const SheetCell& place = layout.cells[i];
    EXPECT_EQ(testing::FirstDifference(testing::Crop(saved, place.x, place.y, layout.cell_width, layout.cell_height),
                                       cell),
              "");
    PlaceSheetPicture(expected, layout, i, cell);
  }
  EXPECT_EQ(testing::FirstDifference(saved, expected), "");
}

INSTANTIATE_TEST_SUITE_P(
    Photos, Sheet,
    ::testing::Values(
        // Reduced 3 times, to cells of 427 x 240: the slopes vary before Alfa.
        SheetCase{"JpegSlopesAndAlfas", PictureFormat::Jpeg, 1280, 720,
                  {"--slope", "2,sign", "--alfa", "0.002,0.05"},
                  {With(2, 0.002), With(2, 0.05), With(0, 0.002), With(0, 0.05)}},
        // Narrower than a label: each cell centred in a wider column.
        SheetCase{"SmallPortraitPng", PictureFormat::Png, 90, 131,
                  {"--scaling", "linear,wpgw", "--subsample", "full,2"},
                  {With(5, 0.01, Scaling::Linear), With(5, 0.01, Scaling::WPGW), With(5, 0.01, Scaling::Linear, 2),
                   With(5, 0.01, Scaling::WPGW, 2)}},
        // One setting: the source and its view side by side.
        SheetCase{"BitmapOneSetting", PictureFormat::Bmp, 601, 333, {"--sign"}, {With(0, 0.01)}}),
    [](const ::testing::TestParamInfo<SheetCase>& info) { return std::string(info.param.name); });

// In the output folder, with the run's log and report; a setting that cannot be used is
// refused before anything is read or written.
TEST(SheetCli, OutputFolderReportAndRefusedValues) {
  testing::TempDir dir;
  const fs::path photo = dir / "photo.jpg";
  testing::MakePhoto(photo, PictureFormat::Jpeg, 160, 120, 8);
  const fs::path out = dir / "out";
  const ChildOutcome run = RunCli({"--sheet", "--output-dir", out.string(), "--report", (dir / "r.jsonl").string(),
                                   "--slope", "3,4", photo.string()});
  ASSERT_EQ(run.exit_code, 0) << Describe(run);
  EXPECT_TRUE(fs::exists(out / "photo_SHEET.png"));
  EXPECT_TRUE(Contains(run.out, "View 2 of 2: Slope 4, Alfa 0.01, WP+GW\n")) << run.out;
  const std::vector<std::uint8_t> report = testing::ReadFile(dir / "r.jsonl");
  EXPECT_TRUE(Contains(std::string(report.begin(), report.end()),
                       "\"result\":\"" + (out / "photo_SHEET.png").string() + "\",\"status\":\"saved\""));

  const ChildOutcome refused = RunCli({"--sheet", "--output-dir", (dir / "never").string(), "--slope", "2,0,5",
                                       photo.string()});
  EXPECT_EQ(refused.exit_code, 2) << Describe(refused);
  EXPECT_TRUE(Contains(refused.err, "orvex-cli: --slope 2,0,5: the slope must be greater than 0 (it is 0)\n"))
      << refused.err;
  EXPECT_FALSE(fs::exists(dir / "never"));
}

}  // namespace
}  // namespace orvex::sheet_cli_test
