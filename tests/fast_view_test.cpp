// What a preview or a sheet holds is judged from FastViewOf before the photo is decoded:
// it must be the view SettingsPreview::Fast computes. And the labels a sheet shows.

#include <memory>

#include <gtest/gtest.h>

#include "engine/job_parameters.h"
#include "engine/picture_enhancement.h"
#include "engine/settings_preview.h"
#include "engine/sheet_labels.h"
#include "test_images.h"

namespace orvex::fast_view_test {
namespace {

// Turns the row-major pixels into interleaved rows: channel c of pixel x lies at 3 * x + c, so
// channel 1 of pixel 2 is element 7. The seed is fixed, which keeps the cases repeatable.
std::shared_ptr<const Picture> PhotoOf(int width, int height) {
  const std::vector<testing::Bgr> pixels = testing::PhotoLikePixels(width, height, 7);
  auto picture = std::make_shared<Picture>(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c)
        picture->row(y)[3 * x + c] = pixels[static_cast<std::size_t>(y) * width + x][static_cast<std::size_t>(c)];
  return picture;
}

// One photo size, the longest side its view may have, and the job's settings. The name becomes
// part of the gtest case name, so it must be unique in the suite and hold just letters, digits and
// underscores.
struct ViewCase {
  const char* name;
  int width;
  int height;
  int side;
  JobParameters settings;
};

JobParameters Subsampled(double factor) {
  JobParameters settings;
  settings.subset = SubsetMode::Subsampled;
  settings.factor = factor;
  return settings;
}

JobParameters WithAlfa(double alfa) {
  JobParameters settings;
  settings.alfa = alfa;
  return settings;
}

class FastViewOfAJob : public ::testing::TestWithParam<ViewCase> {};

// FastViewOf gets the photo's dimensions and no pixels, while the preview gets the photo itself.
// Agreement on reduction, size and engine therefore ties the forecast to a real computation.
TEST_P(FastViewOfAJob, IsWhatTheSettingsPreviewComputes) {
  const ViewCase& c = GetParam();
  const ImageJob job = MakeImageJob("photo", c.settings);
  // The side and the final 1 must match those given to FastViewOf below, or the two would describe
  // different views.
  SettingsPreview preview(PhotoOf(c.width, c.height), c.side, 1);
  const FastView view = FastViewOf(job, c.width, c.height, c.side, 1);
  EXPECT_EQ(view.reduction, preview.Reduction());
  EXPECT_EQ(view.width, preview.ReducedSource().width());
  EXPECT_EQ(view.height, preview.ReducedSource().height());
  // The larger dimension is tested, so the bound holds for portrait photos too.
  EXPECT_LE(std::max(view.width, view.height), c.side);
  const CancellationToken cancel;
  const std::optional<PreviewPicture> fast = preview.Fast(job, cancel);
  // Fatal, because the lines below dereference the optional.
  ASSERT_TRUE(fast);
  EXPECT_EQ(fast->engine, view.engine);
  EXPECT_EQ(fast->picture.width(), view.width);
  EXPECT_EQ(fast->picture.height(), view.height);
  // What it holds counts the reduced copy and the view at least, and keeps no more.
  EXPECT_GE(view.need.planes, 2 * Picture::BytesFor(view.width, view.height));
  EXPECT_LE(view.kept, view.need.Resident());
}

// The sizes sit around whole ratios of photo to side: 300 is exactly 3 x 100, 301 is one more, and
// the portrait's 257 is 4 x 64 + 1. In the sub-sampled cases the ratio 400 / 100 = 4 lies below
// the factor 16, while 400 / 50 = 8 lies above the factor 4.
INSTANTIATE_TEST_SUITE_P(
    Sizes, FastViewOfAJob,
    ::testing::Values(ViewCase{"Smaller", 60, 40, 100, {}}, ViewCase{"Exact", 300, 200, 100, {}},
                      ViewCase{"Uneven", 301, 199, 100, {}}, ViewCase{"Portrait", 90, 257, 64, WithAlfa(0.2)},
                      ViewCase{"SubsampledFactorShrinks", 400, 300, 100, Subsampled(16)},
                      ViewCase{"SubsampledFactorFloor", 400, 300, 50, Subsampled(4)},
                      ViewCase{"AlfaOverTheGrid", 260, 180, 64, WithAlfa(0.03)}),
    [](const ::testing::TestParamInfo<ViewCase>& info) { return std::string(info.param.name); });

// The label is the whole expected text, so separators and the order of the parts are checked as
// well.
struct LabelCase {
  const char* name;
  JobParameters settings;
  const char* label;
};

// Takes values even for settings the label should leave out: SignLinear passes factor 8 and slope
// 5, and neither may appear in its text.
JobParameters Settings(SubsetMode subset, double factor, Shape shape, double slope, double alfa, Scaling scaling,
                       bool keep_gray) {
  JobParameters settings;
  settings.subset = subset;
  settings.factor = factor;
  settings.shape = shape;
  settings.slope = slope;
  settings.alfa = alfa;
  settings.scaling = scaling;
  settings.keep_gray = keep_gray;
  return settings;
}

class SheetLabelOf : public ::testing::TestWithParam<LabelCase> {};

// The numbers as typed, whatever float they are stored as; the factor only when the job
// is sub-sampled, the shape's slope only with a slope.
TEST_P(SheetLabelOf, NamesTheSettingsThatShapeTheView) { EXPECT_EQ(SheetLabel(GetParam().settings), GetParam().label); }

// Defaults passes an untouched JobParameters, so changing a default slope, Alfa or scaling fails
// here. The other cases cover number formats: 1234.5 stays in full, 1e-05 keeps its exponent, and
// a zero Alfa reads 0.
INSTANTIATE_TEST_SUITE_P(
    Settings, SheetLabelOf,
    ::testing::Values(
        LabelCase{"Defaults", {}, "Slope 5, Alfa 0.01, WP+GW"},
        LabelCase{"SignLinear", Settings(SubsetMode::FullImage, 8, Shape::Sign, 5, 0.2, Scaling::Linear, false),
                  "Sign, Alfa 0.2, Linear"},
        LabelCase{"SubsampledOwnGray",
                  Settings(SubsetMode::Subsampled, 16, Shape::Slope, 2.5, 0.002, Scaling::WPGW, true),
                  "Sub-sampled 16, Slope 2.5, Alfa 0.002, WP+GW, own gray"},
        LabelCase{"SmallAndLarge", Settings(SubsetMode::FullImage, 8, Shape::Slope, 1234.5, 1e-05, Scaling::WPGW, false),
                  "Slope 1234.5, Alfa 1e-05, WP+GW"},
        LabelCase{"ZeroAlfa", Settings(SubsetMode::FullImage, 8, Shape::Slope, 0.5, 0, Scaling::Linear, false),
                  "Slope 0.5, Alfa 0, Linear"}),
    [](const ::testing::TestParamInfo<LabelCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvex::fast_view_test
