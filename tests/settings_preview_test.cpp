// The two views of a job's settings held against what a run saves, reduced the same way:
// the view as saved within one level on every channel, the fast view close on average and
// at the 99th percentile; and what a session of grid passes keeps between changes gives
// what a pass made from nothing gives.
#include "engine/settings_preview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/picture_enhancement.h"
#include "io/picture_file.h"
#include "io/picture_reduce.h"
#include "support/log_sink.h"

namespace orvex {
namespace {

struct Difference {
  double mean = 0;
  int p99 = 0;
  int largest = 0;
};

Difference Compare(const Picture& a, const Picture& b) {
  EXPECT_EQ(a.width(), b.width());
  EXPECT_EQ(a.height(), b.height());
  std::vector<long long> counts(256, 0);
  long long values = 0;
  double total = 0;
  for (int y = 0; y < std::min(a.height(), b.height()); ++y)
    for (int x = 0; x < 3 * std::min(a.width(), b.width()); ++x) {
      const int d = std::abs(int{a.row(y)[x]} - int{b.row(y)[x]});
      ++counts[static_cast<std::size_t>(d)];
      total += d;
      ++values;
    }
  Difference difference{values ? total / static_cast<double>(values) : 0.0, 0, 0};
  long long seen = 0;
  bool p99_found = false;
  for (int d = 0; d < 256; ++d) {
    if (counts[static_cast<std::size_t>(d)] == 0) continue;
    difference.largest = d;
    seen += counts[static_cast<std::size_t>(d)];
    if (!p99_found && static_cast<double>(seen) >= 0.99 * static_cast<double>(values)) {
      difference.p99 = d;
      p99_found = true;
    }
  }
  return difference;
}

struct FidelityCase {
  const char* name;
  const char* photo;
  Shape shape;
  double slope;
  Scaling scaling;
  bool keep_gray;
  float alfa;
  int subsample;  // 0: the full image
};

std::ostream& operator<<(std::ostream& out, const FidelityCase& c) { return out << c.name; }

ImageJob JobOf(const FidelityCase& c) {
  ImageJob job;
  job.Shape = c.shape;
  job.InverseSlope = c.shape == Shape::Slope ? InverseSlopeFromSlope(c.slope) : 0.0f;
  job.Scaling = c.scaling;
  job.KeepOriginalGray = c.keep_gray;
  job.Alfa = c.alfa;
  if (c.subsample > 0) {
    job.SubsetMode = SubsetMode::Subsampled;
    job.SubFactor = c.subsample;
  }
  return job;
}

class PreviewFidelity : public ::testing::TestWithParam<FidelityCase> {};

// Reduced three times (a longest side of 200 pixels): the view as saved is the saved
// result reduced, to within a level on every channel; the fast view is within a level on
// average and three at the 99th percentile.
TEST_P(PreviewFidelity, BothViewsAgreeWithTheSavedResultReducedTheSameWay) {
  const FidelityCase& c = GetParam();
  const auto photo = std::make_shared<const Picture>(LoadPicture(std::string(ORVEX_TESTDATA_DIR) + "/samples/" + c.photo));
  const ImageJob job = JobOf(c);
  CancellationToken cancel;
  NullLogSink quiet;
  const Enhancement saved = EnhancePicture(*photo, job, AppearanceEngine::Auto, 0, quiet, cancel);
  ASSERT_TRUE(saved.completed);

  SettingsPreview preview(photo, 200);
  ASSERT_EQ(preview.Reduction(), 3);
  const Picture expected = ReducePicture(saved.result, preview.Reduction());
  const std::optional<PreviewPicture> fast = preview.Fast(job, cancel);
  const std::optional<PreviewPicture> as_saved = preview.AsSaved(job, cancel);
  ASSERT_TRUE(fast && as_saved);
  EXPECT_EQ(as_saved->kind, PreviewKind::AsSaved);
  const Difference exact = Compare(as_saved->picture, expected);
  EXPECT_LE(exact.largest, 1);
  const Difference quick = Compare(fast->picture, expected);
  EXPECT_LE(quick.mean, 1.0);
  EXPECT_LE(quick.p99, 3);
  std::cout << "  " << c.name << ": fast view " << (fast->kind == PreviewKind::Fast ? "" : "(as saved) ")
            << "mean " << quick.mean << ", p99 " << quick.p99 << ", largest " << quick.largest
            << "; as saved largest " << exact.largest << "\n";
}

// Both shapes and scalings, the picture's own gray, Alfa from 0.001 to 0.05 (where the
// fast view's grid is coarser than the rule's), full and sub-sampled.
const FidelityCase kFidelityCases[] = {
    {"coffee_slope5_wpgw_alfa0_01", "coffee.bmp", Shape::Slope, 5, Scaling::WPGW, false, 0.01f, 0},
    {"coffee_sign_linear_alfa0_05", "coffee.bmp", Shape::Sign, 0, Scaling::Linear, false, 0.05f, 0},
    {"astronaut_slope2_wpgw_gray_alfa0_001", "astronaut.bmp", Shape::Slope, 2, Scaling::WPGW, true, 0.001f, 0},
    {"astronaut_slope10_linear_alfa0_03", "astronaut.bmp", Shape::Slope, 10, Scaling::Linear, false, 0.03f, 0},
    {"coffee_slope5_wpgw_alfa0_01_by4", "coffee.bmp", Shape::Slope, 5, Scaling::WPGW, false, 0.01f, 4},
    {"astronaut_sign_wpgw_gray_alfa0_002_by2", "astronaut.bmp", Shape::Sign, 0, Scaling::WPGW, true, 0.002f, 2},
};

INSTANTIATE_TEST_SUITE_P(Table, PreviewFidelity, ::testing::ValuesIn(kFidelityCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A change of slope, then of scaling, then of Alfa on one preview gives the views a fresh
// preview gives: what is kept between changes is what a pass would make again, Alfa
// going down, up and down again (coarser cells, then finer).
TEST(SettingsPreview, WhatIsKeptBetweenChangesChangesNoView) {
  const auto photo =
      std::make_shared<const Picture>(LoadPicture(std::string(ORVEX_TESTDATA_DIR) + "/samples/coffee.bmp"));
  FidelityCase c{"", "coffee.bmp", Shape::Slope, 5, Scaling::WPGW, false, 0.03f, 0};
  SettingsPreview kept(photo, 200);
  CancellationToken cancel;
  for (const auto& change : std::vector<std::function<void()>>{
           [] {}, [&] { c.slope = 10; }, [&] { c.scaling = Scaling::Linear; }, [&] { c.keep_gray = true; },
           [&] { c.alfa = 0.02f; }, [&] { c.slope = 3; }, [&] { c.alfa = 0.03f; }, [&] { c.alfa = 0.01f; }}) {
    change();
    const ImageJob job = JobOf(c);
    SettingsPreview fresh(photo, 200);
    for (const bool as_saved : {false, true}) {
      const auto view = as_saved ? kept.AsSaved(job, cancel) : kept.Fast(job, cancel);
      const auto again = as_saved ? fresh.AsSaved(job, cancel) : fresh.Fast(job, cancel);
      ASSERT_TRUE(view && again);
      if (view->kind != again->kind) continue;  // the kept preview may give the view as saved at once
      EXPECT_EQ(Compare(view->picture, again->picture).largest, 0)
          << (as_saved ? "as saved" : "fast") << " at slope " << c.slope << ", Alfa " << c.alfa;
    }
  }
}

// A cancelled view gives nothing, and the next one is whole.
TEST(SettingsPreview, ACancelledViewGivesNothingAndTheNextIsWhole) {
  const auto photo =
      std::make_shared<const Picture>(LoadPicture(std::string(ORVEX_TESTDATA_DIR) + "/samples/coffee.bmp"));
  FidelityCase c{"", "coffee.bmp", Shape::Slope, 5, Scaling::WPGW, false, 0.01f, 0};
  SettingsPreview preview(photo, 200);
  CancellationToken cancelled;
  cancelled.Cancel();
  EXPECT_FALSE(preview.AsSaved(JobOf(c), cancelled));
  CancellationToken cancel;
  const auto view = preview.AsSaved(JobOf(c), cancel);
  ASSERT_TRUE(view);
  NullLogSink quiet;
  const Enhancement saved = EnhancePicture(*photo, JobOf(c), AppearanceEngine::Auto, 0, quiet, cancel);
  EXPECT_LE(Compare(view->picture, ReducePicture(saved.result, 3)).largest, 1);
}

}  // namespace
}  // namespace orvex
