/*
 * Drives a real main window to check which settings the picture in its preview was computed with.
 * The tests pick photos in the grid and type into the form, then turn the event loop until the
 * preview reports a view of the wanted kind and slope. Signals of the preview and its previewer
 * feed a log of views shown and dropped, which tells work that was cancelled from work that never
 * started. Tests that must act in mid-computation share one large bitmap, and the others write
 * small ones of their own.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include "engine/image_job.h"
#include "sanitizer.h"
#include "test_images.h"
#include "ui/comparison_view.h"
#include "ui/preview_window.h"
#include "ui/settings_previewer.h"
#include "window_test_support.h"

namespace orvex::testing {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;
using ui::ComparisonView;
using ui::PreviewWindow;

// Every view of the settings a preview window showed, and every one its previewer
// dropped, in order.
struct SettingsViewLog {
  // Copies taken at the moment each view appears, so views that come later do not alter the
  // entries.
  std::vector<PreviewWindow::SettingsShown> shown;
  // Work cancelled part-way also lands here, with a null image; settings replaced before their
  // work began leave no entry.
  std::vector<ui::SettingsView> dropped;
};

// A preview shows what the form's settings do to the selected photo; these tests look at
// which settings the picture on screen was made with.
class LivePreviewTest : public WindowTest {
 protected:
  // Looked up by object name at each call, and null as long as the window has no such child, so
  // callers wait for it or assert it first.
  PreviewWindow* Preview() const { return window->findChild<PreviewWindow*>("preview"); }
  // The click goes to the viewport because an item view takes its mouse events there, and
  // visualRect() is given in the viewport's coordinates.
  void ClickRow(int row) {
    auto* grid = Control<QTableView>("tabella");
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(row, 0)).center());
  }
  // An invalid index has row -1, so a grid without a current cell never passes for row 0.
  int CurrentRow() const { return Control<QTableView>("tabella")->currentIndex().row(); }

  // Until the view on screen is `kind` of the settings with slope `slope`.
  bool WaitForSettingsView(PreviewKind kind, double slope, seconds timeout = seconds(60)) {
    // Only the kind and the slope are compared, not the photo, so a test that switches photos must
    // also check the picture itself.
    return ProcessEventsUntil(
        [&] {
          // Fetched again at each poll, as the window may come into being during the wait.
          const PreviewWindow* preview = Preview();
          if (!preview || !preview->ShownSettings()) return false;
          const PreviewWindow::SettingsShown& shown = *preview->ShownSettings();
          // A job holds the inverse of the slope, 0.2 for a slope of 5, so the wanted slope goes
          // through the same conversion and can be compared exactly.
          return shown.kind == kind && shown.job.InverseSlope == InverseSlopeFromSlope(slope);
        },
        timeout);
  }

  // Logs only what happens after the call, and needs the preview to exist already. A test calls it
  // once the views it does not want to count are on screen.
  void Record(SettingsViewLog& log) {
    PreviewWindow* preview = Preview();
    QObject::connect(preview, &PreviewWindow::SettingsViewShown, preview, [preview, &log] {
      if (preview->ShownSettings()) log.shown.push_back(*preview->ShownSettings());
    });
    // The previewer has no accessor here, so it is found by type among the preview's children.
    auto* previewer = preview->findChild<ui::SettingsPreviewer*>();
    QObject::connect(previewer, &ui::SettingsPreviewer::ViewDropped, previewer,
                     [&log](const ui::SettingsView& view) { log.dropped.push_back(view); });
  }
};

// With a 12-megapixel photo, long enough to compute that a change arrives while the work
// is in progress; written once for the suite. Under the sanitizers, where the work takes
// several times as long, a quarter of it lasts as long.
class LargePhotoPreviewTest : public LivePreviewTest {
 protected:
  // googletest calls this once before the suite's first test. 2000 x 1500 is 3 million pixels
  // against the 12 million of 4000 x 3000, which is the quarter used under the sanitizer.
  static void SetUpTestSuite() {
    large_dir_ = std::make_unique<TempDir>();
    large_ = kAddressSanitizer ? WriteBitmap(*large_dir_, "large.bmp", 2000, 1500, 7)
                               : WriteBitmap(*large_dir_, "large.bmp", 4000, 3000, 7);
  }
  static void TearDownTestSuite() { large_dir_.reset(); }

  // Static because googletest builds a new fixture object for each test; an ordinary member would
  // mean writing the bitmap again every time.
  static inline std::unique_ptr<TempDir> large_dir_;
  static inline QString large_;
};

// Bare names of the folder's direct entries. The set makes the comparison independent of the order
// in which the directory is listed.
std::set<std::string> FilesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

// Slope 5 has its fast view on screen and its as-saved view in progress when 2, 4 and 3 are typed.
// The running work must be dropped, 2 and 4 must leave no trace, and 3 must be shown twice, fast
// and then as saved.
TEST_F(LargePhotoPreviewTest, ASlopeTypedWhileALargePreviewComputesCancelsTheStaleWorkAndOnlyTheLatestIsComputed) {
  AddImages({large_});
  window->show();
  ClickRow(0);
  ASSERT_TRUE(WaitForSettingsView(PreviewKind::Fast, 5, seconds(120))) << "the form's settings, fast first";
  PreviewWindow* preview = Preview();
  EXPECT_EQ(preview->View().SettingsCaption(), "Preview");
  // Without work in progress there would be nothing to cancel, and the counts below would mean
  // nothing.
  ASSERT_TRUE(preview->IsComputingSettings()) << "the view as it will be saved follows";
  const QImage fast_of_slope_5 = preview->View().SettingsImage();
  ASSERT_FALSE(fast_of_slope_5.isNull());

  SettingsViewLog log;
  Record(log);
  // Typed with no event in between, faster than any user: the pass in progress cannot
  // have ended, so 2 and 4 arrive while it still runs.
  for (const char* slope : {"2", "4", "3"}) Type("parametro2", slope);
  // Read before any event is processed, so the caption has to change during the typing itself.
  EXPECT_EQ(preview->View().SettingsCaption(), "Preview (updating)") << "the old picture says so";
  ASSERT_TRUE(WaitForSettingsView(PreviewKind::AsSaved, 3, seconds(300)));

  // The one entry is slope 5, which was running. Had 2 or 4 been started, each would have added an
  // entry of its own.
  ASSERT_EQ(log.dropped.size(), 1u) << "the settings typed in between were never started";
  EXPECT_EQ(log.dropped[0].kind, PreviewKind::AsSaved);
  EXPECT_EQ(log.dropped[0].job.InverseSlope, InverseSlopeFromSlope(5));
  EXPECT_TRUE(log.dropped[0].image.isNull()) << "the stale pass stopped part-way";
  ASSERT_EQ(log.shown.size(), 2u);
  EXPECT_EQ(log.shown[0].kind, PreviewKind::Fast);
  EXPECT_EQ(log.shown[0].job.InverseSlope, InverseSlopeFromSlope(3));
  EXPECT_EQ(log.shown[1].job.InverseSlope, InverseSlopeFromSlope(3));
  EXPECT_EQ(preview->View().SettingsCaption(), "As it will be saved");
  // Equal size with different pixels shows that the picture itself was replaced, not just its
  // caption.
  EXPECT_EQ(preview->View().SettingsImage().size(), fast_of_slope_5.size());
  EXPECT_TRUE(preview->View().SettingsImage() != fast_of_slope_5);
  EXPECT_FALSE(preview->IsComputingSettings());
  EXPECT_EQ(FilesIn(large_dir_->path()), std::set<std::string>{"large.bmp"}) << "the preview writes nothing";
}

TEST_F(LargePhotoPreviewTest, TheGridKeepsTheArrowKeysWhileThePreviewComputes) {
  TempDir dir;
  const QString small = WriteBitmap(dir, "small.bmp", 60, 40, 3);
  AddImages({large_, small});
  auto* grid = Control<QTableView>("tabella");
  window->show();
  // Focus moves only in an active window, so the key presses below depend on this wait.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  grid->setFocus();
  QTest::keyClick(grid, Qt::Key_Return);
  ASSERT_NE(Preview(), nullptr);
  // The large photo must be in work before the selection moves, or the log of dropped views would
  // stay empty.
  ASSERT_TRUE(ProcessEventsUntil([&] { return Preview()->IsComputingSettings(); }, seconds(120)));
  SettingsViewLog log;
  Record(log);

  // Sent to whatever holds the focus: if the preview had taken it, the key would go there and the
  // current row would stay 0.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
  EXPECT_EQ(CurrentRow(), 1);
  EXPECT_EQ(QApplication::focusWidget(), grid);
  EXPECT_EQ(Preview()->Job().source_path, small.toStdString());
  ASSERT_TRUE(WaitForSettingsView(PreviewKind::AsSaved, 5));
  // The wait above does not look at the photo, so the size of 60 x 40 tells whose view this is.
  EXPECT_EQ(Preview()->View().SettingsImage().size(), QSize(60, 40)) << "the small photo's, not the large one's";
  ASSERT_FALSE(log.dropped.empty()) << "the work on the large photo was left";
  for (const ui::SettingsView& view : log.dropped) EXPECT_EQ(view.source_path, large_.toStdString());

  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
  EXPECT_EQ(CurrentRow(), 0);
  EXPECT_EQ(QApplication::focusWidget(), grid);
  EXPECT_EQ(Preview()->Job().source_path, large_.toStdString());
}

struct BadSetting {
  const char* name;
  // Index in the Subset group; 1 is Sub-sampled, which enables the factor box.
  int subset;
  const char* box;
  const char* text;
  // Puts the box back to the value it started with, so the view of slope 5 can return.
  const char* good_text;
  const char* said;  // a part of the reason shown
};

class BadSettingTest : public LivePreviewTest, public ::testing::WithParamInterface<BadSetting> {};

TEST_P(BadSettingTest, ShowsItsReasonInThePreviewAndOpensNoBox) {
  const BadSetting& c = GetParam();
  TempDir dir;
  // Chosen before the photo is added, as the factor box is disabled while the full image is
  // selected.
  Select("punti", c.subset);
  AddImages({WriteBitmap(dir, "photo.bmp", 48, 32, 5)});
  window->show();
  ClickRow(0);
  ASSERT_TRUE(WaitForSettingsView(PreviewKind::AsSaved, 5));
  PreviewWindow* preview = Preview();

  Type(c.box, c.text);
  EXPECT_TRUE(preview->View().SettingsImage().isNull());
  EXPECT_TRUE(preview->View().SettingsMessage().contains(QString::fromUtf8(c.said)))
      << preview->View().SettingsMessage().toStdString();
  EXPECT_FALSE(preview->ShownSettings());
  // Lets any work still under way end first, so that a late view would have shown up before the
  // image is checked again.
  ASSERT_TRUE(ProcessEventsUntil([&] { return !preview->IsComputingSettings(); }));
  EXPECT_TRUE(preview->View().SettingsImage().isNull()) << "nothing computed for settings that make no job";
  EXPECT_TRUE(dialogs.messages.empty()) << "no box while typing";

  Type(c.box, c.good_text);
  // Nothing was shown after the bad text, so only a newly shown view can end this wait.
  ASSERT_TRUE(WaitForSettingsView(PreviewKind::AsSaved, 5));
  EXPECT_FALSE(preview->View().SettingsImage().isNull());
  EXPECT_TRUE(dialogs.messages.empty());
}

// The expected texts that end in a colon and a space stop where the specific reason begins, which
// leaves its wording free.
INSTANTIATE_TEST_SUITE_P(
    Form, BadSettingTest,
    ::testing::Values(
        BadSetting{"EmptySlope", 0, "parametro2", "", "5", "Inserire il Parametro richiesto"},
        BadSetting{"SlopeOfZero", 0, "parametro2", "0", "5", "The box \"Slope:\" reads \"0\": "},
        BadSetting{"AlfaNotANumber", 0, "a", "abc", "0,01", "The box \"Alfa:\" reads \"abc\", which is not a number"},
        BadSetting{"EmptyFactor", 1, "parametro1", "", "8", "Inserire il Parametro richiesto"},
        BadSetting{"FactorBelowOne", 1, "parametro1", "0,5", "8", "The box \"Sub. factor:\" reads \"0,5\": "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LargePhotoPreviewTest, ChangingOnlyTheResultsFormatOrQualityComputesNothing) {
  AddImages({large_});
  window->show();
  ClickRow(0);
  ASSERT_TRUE(WaitForSettingsView(PreviewKind::Fast, 5, seconds(120)));
  PreviewWindow* preview = Preview();
  ASSERT_TRUE(preview->IsComputingSettings());
  SettingsViewLog log;
  Record(log);

  // While the view as it will be saved is on its way, it goes on.
  Control<QComboBox>("formato")->setCurrentText("JPEG");
  Type("qualita", "80");
  ASSERT_TRUE(WaitForSettingsView(PreviewKind::AsSaved, 5, seconds(300)));
  EXPECT_TRUE(log.dropped.empty()) << "nothing was started again";
  // The fast view came before recording began, so the single entry is the view as it will be
  // saved.
  EXPECT_EQ(log.shown.size(), 1u);

  // Once it is on screen, nothing starts.
  Control<QComboBox>("formato")->setCurrentText("PNG");
  EXPECT_FALSE(preview->IsComputingSettings());
  EXPECT_EQ(preview->View().SettingsCaption(), "As it will be saved");

  // A quality that cannot be used still makes settings that make no job.
  Control<QComboBox>("formato")->setCurrentText("WebP");
  Type("qualita", "");
  EXPECT_TRUE(preview->View().SettingsImage().isNull());
  EXPECT_TRUE(preview->View().SettingsMessage().contains("Inserire il Parametro richiesto"));
}

// The pair on screen: the source and the settings' view until the job has a result; then
// the pair the user chose, kept as the selection moves.
TEST_F(LivePreviewTest, TheSettingsViewIsComparedWithTheSavedResultOnceThereIsOne) {
  TempDir dir;
  const QString done = WriteBitmap(dir, "done.bmp", 40, 30, 8);
  AddImages({done});
  // Run before the second photo is added, so that row 0 has a result and row 1 has none.
  ASSERT_TRUE(RunToEnd());
  TempDir later;
  const QString waiting = WriteBitmap(later, "waiting.bmp", 40, 30, 9);
  AddImages({waiting});
  window->show();
  ClickRow(0);
  ASSERT_TRUE(ProcessEventsUntil([&] {
    return Preview() && !Preview()->IsLoading() && !Preview()->View().ResultImage().isNull();
  }));
  PreviewWindow* preview = Preview();
  auto* with_result = preview->findChild<QToolButton*>("previewAndResult");
  auto* source_result = preview->findChild<QToolButton*>("sourceAndResult");
  auto* source_settings = preview->findChild<QToolButton*>("sourceAndPreview");
  // Having a result only enables the other pairs; the pair on screen changes when the user asks
  // for it.
  EXPECT_EQ(preview->View().pair(), ComparisonView::Pair::SourceAndSettings);
  EXPECT_TRUE(source_settings->isChecked());
  EXPECT_TRUE(with_result->isEnabled());

  with_result->click();
  EXPECT_EQ(preview->View().pair(), ComparisonView::Pair::SettingsAndResult);
  ASSERT_TRUE(WaitForSettingsView(PreviewKind::AsSaved, 5));

  ClickRow(1);
  ASSERT_TRUE(ProcessEventsUntil([&] {
    return !preview->IsLoading() && preview->Job().source_path == waiting.toStdString();
  }));
  EXPECT_EQ(preview->View().pair(), ComparisonView::Pair::SourceAndSettings) << "no result to compare with";
  EXPECT_FALSE(with_result->isEnabled());
  EXPECT_FALSE(source_result->isEnabled());
  EXPECT_TRUE(source_settings->isChecked());

  // Row 1 forced another pair without a click, so returning here tells the user's choice apart
  // from the pair last shown.
  ClickRow(0);
  ASSERT_TRUE(ProcessEventsUntil([&] { return !preview->IsLoading() && !preview->View().ResultImage().isNull(); }));
  EXPECT_EQ(preview->View().pair(), ComparisonView::Pair::SettingsAndResult) << "the user's choice is back";
  EXPECT_TRUE(with_result->isChecked());
  source_result->click();
  EXPECT_EQ(preview->View().pair(), ComparisonView::Pair::SourceAndResult);
}

}  // namespace
}  // namespace orvex::testing
