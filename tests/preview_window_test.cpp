/*
 * Drives the preview through real Qt events: clicks on the job grid, arrow keys, buttons and
 * drags. PreviewTest goes through the main window, where selecting a job opens the preview and
 * running the jobs adds their results. ComparisonViewTest shows a PreviewWindow by itself with
 * ready-made pictures and checks the painted colours and the panning. Pictures arrive while events
 * are processed, so the tests wait for a state to be reached before they look at images.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include "test_images.h"
#include "ui/comparison_view.h"
#include "ui/preview_window.h"
#include "window_test_support.h"

namespace orvex::testing {
namespace {

namespace fs = std::filesystem;
using ui::ComparisonView;
using ui::PreviewWindow;

// Returns the path as the QString that the window's functions take. The pixels are blue first, row
// by row from the top.
QString WriteBitmap(const fs::path& path, int width, int height, const std::vector<Bgr>& pixels) {
  WriteFile(path, HandMadeBmp24(width, height, pixels));
  return QString::fromStdString(path.string());
}

// Different seeds give the photos of one test different content, so one shown in place of another
// is noticed.
QString WritePhoto(const fs::path& path, int width, int height, unsigned seed) {
  return WriteBitmap(path, width, height, PhotoLikePixels(width, height, seed));
}


// The image shown holds the file's pixels, read by the tests' own decoder.
void ExpectPixelsOf(const QImage& shown, const fs::path& file) {
  // The fatal assertions below end only this function; a calling test goes on to its next line.
  const DecodedBmp expected = DecodeBmp24(ReadFile(file));
  ASSERT_EQ(shown.width(), expected.width) << file;
  ASSERT_EQ(shown.height(), expected.height) << file;
  for (int y = 0; y < expected.height; ++y)
    for (int x = 0; x < expected.width; ++x) {
      const Bgr& p = expected.pixels[static_cast<std::size_t>(y * expected.width + x)];
      // Bgr holds blue first while qRgb takes red first, hence the reversed indices.
      ASSERT_EQ(shown.pixel(x, y), qRgb(p[2], p[1], p[0])) << file << " at " << x << ", " << y;
    }
}

// Takes a function instead of a window because the preview may not exist yet when the wait begins;
// it is asked again at each check.
bool WaitForPreviewOf(const QString& source, bool with_result, const std::function<PreviewWindow*()>& preview) {
  return ProcessEventsUntil([&] {
    const PreviewWindow* shown = preview();
    // Comparing the source path keeps the pictures of the job shown before from ending the wait
    // too early. The last condition asks for a result image if with_result is set, and for none if
    // it is not.
    return shown && !shown->IsLoading() && shown->Job().source_path == source.toStdString() &&
           !shown->View().SourceImage().isNull() && shown->View().ResultImage().isNull() != with_result;
  }, std::chrono::seconds(30));
}

class PreviewTest : public WindowTest {
 protected:
  // The preview window, once a selection has opened it.
  PreviewWindow* Preview() const { return window->findChild<PreviewWindow*>("preview"); }
  bool WaitForPreview(const QString& source, bool with_result) {
    return WaitForPreviewOf(source, with_result, [this] { return Preview(); });
  }
  // As the user selects a job: a click on its row.
  void ClickRow(int row) {
    // A cell's rectangle is in the coordinates of the table's viewport, so the click is sent there
    // and not to the table itself.
    auto* grid = Control<QTableView>("tabella");
    const QRect cell = grid->visualRect(grid->model()->index(row, 0));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
  }
  // Gives -1 when the grid has no current cell.
  int CurrentRow() const { return Control<QTableView>("tabella")->currentIndex().row(); }
};

TEST_F(PreviewTest, SelectingAJobShowsItsSourceAndOnceRunItsResultAndTheArrowKeysStep) {
  TempDir dir;
  // The two sizes differ, so both the window title and the size check tell the jobs apart.
  const QString first = WritePhoto(dir / "first.bmp", 8, 6, 1);
  const QString second = WritePhoto(dir / "second.bmp", 9, 5, 2);
  AddImages({first, second});
  window->show();
  EXPECT_EQ(Preview(), nullptr) << "no preview before a job is selected";

  ClickRow(1);
  ASSERT_TRUE(WaitForPreview(second, false)) << "a job not run yet shows its source alone";
  // The pointer is used to the end of the test: later selections are expected to change this same
  // window, not to open another.
  PreviewWindow* preview = Preview();
  EXPECT_TRUE(preview->isVisible());
  EXPECT_TRUE(preview->isWindow()) << "a window of its own: the main window's layout stays";
  EXPECT_EQ(preview->windowTitle(), QString::fromUtf8("second.bmp \u2014 9 \u00d7 5 pixels"));
  ExpectPixelsOf(preview->View().SourceImage(), dir / "second.bmp");

  ASSERT_TRUE(RunToEnd());
  ASSERT_TRUE(WaitForPreview(second, true)) << "the result appears once it is saved";
  ExpectPixelsOf(preview->View().SourceImage(), dir / "second.bmp");
  ExpectPixelsOf(preview->View().ResultImage(), DefaultResult(second));

  // The run covered both jobs, so the first one's result is expected along with its source at
  // once.
  ClickRow(0);
  ASSERT_TRUE(WaitForPreview(first, true));
  EXPECT_EQ(preview->windowTitle(), QString::fromUtf8("first.bmp \u2014 8 \u00d7 6 pixels"));
  ExpectPixelsOf(preview->View().ResultImage(), DefaultResult(first));

  // The preview's own arrow keys move through the list, and the grid with them.
  preview->activateWindow();
  // Without an active window there may be no focus widget, and the key clicks below would have no
  // target.
  ASSERT_TRUE(QTest::qWaitForWindowActive(preview));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
  EXPECT_EQ(CurrentRow(), 1);
  ASSERT_TRUE(WaitForPreview(second, true));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
  EXPECT_EQ(CurrentRow(), 1) << "the last job stays";
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
  EXPECT_EQ(CurrentRow(), 0);
  ASSERT_TRUE(WaitForPreview(first, true));
}

TEST_F(PreviewTest, TheGridKeepsTheKeyboardAndThePreviewFollowsItsArrowKeys) {
  // No such files are needed: the test is about keys and focus, and the failed load of the last
  // one is checked at the end.
  AddImages({"/p/a.bmp", "/p/b.bmp", "/p/c.bmp"});
  auto* grid = Control<QTableView>("tabella");
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  grid->setFocus();
  EXPECT_EQ(Preview(), nullptr) << "the grid's first current row was not the user's choice";
  QTest::keyClick(grid, Qt::Key_Return);
  ASSERT_NE(Preview(), nullptr) << "Enter opens the preview of the current job";
  EXPECT_TRUE(Preview()->isVisible());
  // Opening the preview can move the focus. Handling the pending events first lets the next key go
  // to the widget that really ends up with it.
  QApplication::processEvents();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
  QApplication::processEvents();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
  EXPECT_EQ(CurrentRow(), 2);
  EXPECT_EQ(QApplication::focusWidget(), grid);
  // The selection moves on twice without waiting for a load, so the preview must settle on the
  // last job chosen and not on the one passed over.
  EXPECT_TRUE(ProcessEventsUntil([&] { return !Preview()->IsLoading(); }));
  EXPECT_EQ(Preview()->Job().source_path, "/p/c.bmp");
  EXPECT_TRUE(Preview()->View().SourceImage().isNull()) << "a missing file shows its reason instead";
}

// A picture larger than the screen opens from a reduced decode; 100 % loads every pixel.
TEST_F(PreviewTest, ALargePictureFitsFromAReducedDecodeAndShowsEveryPixelAt100Percent) {
  // Multiplied by the device pixel ratio, this is the screen in physical pixels, the measure that
  // decides how many picture pixels can be seen.
  const QSize screen = QApplication::primaryScreen()->size() * QApplication::primaryScreen()->devicePixelRatio();
  // On a screen 1920 wide this is 3841 columns. Halved they would still be 1921, one too many, so
  // the factor is 3 and 1281 columns remain.
  const int width = 2 * screen.width() + 1;  // needs a factor of 3 to fit
  const int height = screen.height();
  TempDir dir;
  const QString large = WritePhoto(dir / "large.bmp", width, height, 3);
  AddImages({large});
  window->show();
  ClickRow(0);
  ASSERT_TRUE(WaitForPreview(large, false));
  PreviewWindow* preview = Preview();
  EXPECT_FALSE(preview->ShowsFullPixels());
  // Adding 2 before dividing by 3 rounds up, which counts the incomplete blocks at the right and
  // bottom edges.
  EXPECT_EQ(preview->View().SourceImage().size(), QSize((width + 2) / 3, (height + 2) / 3));
  EXPECT_EQ(preview->View().FullSize(), QSize(width, height));
  EXPECT_EQ(preview->windowTitle(), QString::fromUtf8("large.bmp \u2014 %1 \u00d7 %2 pixels").arg(width).arg(height));

  preview->findChild<QToolButton*>("actualSize")->click();
  EXPECT_TRUE(preview->View().IsActualSize());
  // The reduced image stays in place until the full decode arrives, so both conditions must hold
  // before pixels are compared.
  ASSERT_TRUE(ProcessEventsUntil([&] { return preview->ShowsFullPixels() && !preview->IsLoading(); }));
  ExpectPixelsOf(preview->View().SourceImage(), dir / "large.bmp");

  preview->findChild<QToolButton*>("fit")->click();
  EXPECT_FALSE(preview->View().IsActualSize());
  EXPECT_TRUE(preview->ShowsFullPixels()) << "the pixels already loaded are kept";
}

// The view alone, on two plain pictures: what is painted where, and what the mouse does.
class ComparisonViewTest : public ::testing::Test {
 protected:
  // Plain red and plain blue let one sampled pixel tell which picture is painted at a spot. The
  // result is written by hand, so no job has to run. A failed assertion here keeps the test's body
  // from running.
  void SetUp() override {
    source_ = WriteBitmap(dir_ / "red.bmp", 40, 20, std::vector<Bgr>(800, Bgr{0, 0, 255}));
    result_ = WriteBitmap(dir_ / "blue.bmp", 40, 20, std::vector<Bgr>(800, Bgr{255, 0, 0}));
    preview_.resize(600, 400);
    preview_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview_));
    preview_.ShowJob({0, source_.toStdString(), result_.toStdString()});
    ASSERT_TRUE(WaitForPreviewOf(source_, true, [this] { return &preview_; }));
  }
  ComparisonView& View() { return *preview_.findChild<ComparisonView*>("comparison"); }
  // Positions are shares of the view, from 0 to 1, because the grabbed image is larger than the
  // view on a screen with a higher pixel ratio. Subtracting 1 keeps a share of 1 on the last
  // pixel.
  QRgb Painted(double x_share, double y_share = 0.5) {
    const QImage shot = View().grab().toImage();
    return shot.pixel(static_cast<int>(x_share * (shot.width() - 1)), static_cast<int>(y_share * (shot.height() - 1)));
  }

  // Declared before the window so that it is destroyed after it: the folder outlives the preview
  // that reads from it.
  TempDir dir_;
  QString source_;
  QString result_;
  PreviewWindow preview_;
};

TEST_F(ComparisonViewTest, SideBySideAndSplitPaintTheSourceLeftAndTheResultRight) {
  const QRgb red = qRgb(255, 0, 0);
  const QRgb blue = qRgb(0, 0, 255);
  // A quarter and three quarters of the width are the middles of the two panes.
  EXPECT_EQ(Painted(0.25), red);
  EXPECT_EQ(Painted(0.75), blue);

  preview_.findChild<QToolButton*>("split")->click();
  ASSERT_EQ(View().arrangement(), ComparisonView::Arrangement::Split);
  EXPECT_EQ(Painted(0.4), red);
  EXPECT_EQ(Painted(0.6), blue);
  // Dragging the handle from the middle to a quarter shows the result from there on.
  const int middle_y = View().height() / 2;
  // The drag needs all three events in this order, starting on the handle, which is at the middle
  // at first.
  QTest::mousePress(&View(), Qt::LeftButton, {}, QPoint(View().width() / 2, middle_y));
  QTest::mouseMove(&View(), QPoint(View().width() / 4, middle_y));
  QTest::mouseRelease(&View(), Qt::LeftButton, {}, QPoint(View().width() / 4, middle_y));
  // The handle is let go at 0.25; the bound leaves room for a small offset.
  EXPECT_LT(View().SplitPosition(), 0.3);
  // This spot was red before the drag. It lies right of the handle now, so it shows the result.
  EXPECT_EQ(Painted(0.4), blue);
  EXPECT_EQ(Painted(0.2), red);
}

TEST_F(ComparisonViewTest, At100PercentTheMousePansAndADoubleClickFitsAgain) {
  ComparisonView& view = View();
  // Double-clicking the fitted picture's top left corner looks at it at 100 %.
  const QPoint corner(view.width() / 4 - view.width() / 8, view.height() / 2);
  QTest::mouseDClick(&view, Qt::LeftButton, {}, corner);
  ASSERT_TRUE(view.IsActualSize());
  EXPECT_TRUE(preview_.findChild<QToolButton*>("actualSize")->isChecked()) << "the buttons follow";
  // 40 x 20 pixels fit in either pane at 100 %: nothing to pan, the picture stays centred.
  EXPECT_EQ(view.Centre(), QPointF(20, 10));
  QTest::mouseDClick(&view, Qt::LeftButton, {}, corner);
  EXPECT_FALSE(view.IsActualSize());
  EXPECT_TRUE(preview_.findChild<QToolButton*>("fit")->isChecked());
}

TEST_F(ComparisonViewTest, A100PercentViewOfALargePicturePansWithTheMouse) {
  // Larger than the 600 x 400 window in both directions, so there is something to pan at 100 %.
  const QString large = WritePhoto(dir_ / "large.bmp", 1500, 900, 4);
  preview_.ShowJob({1, large.toStdString(), {}});
  preview_.findChild<QToolButton*>("actualSize")->click();
  ASSERT_TRUE(ProcessEventsUntil([&] { return preview_.ShowsFullPixels() && !preview_.IsLoading(); }));
  ComparisonView& view = View();
  const QPointF before = view.Centre();
  // Half of 1500 x 900: the view starts at the middle of the picture.
  EXPECT_EQ(before, QPointF(750, 450));
  const QPoint from = view.rect().center();
  QTest::mousePress(&view, Qt::LeftButton, {}, from);
  QTest::mouseMove(&view, from + QPoint(100, 50));
  QTest::mouseRelease(&view, Qt::LeftButton, {}, from + QPoint(100, 50));
  // At 100 % a picture pixel covers one physical pixel, so this is its size in the view's own
  // units. With a ratio of 2 it is 0.5, and a drag of 100 units passes over 200 picture pixels.
  const double scale = 1.0 / view.devicePixelRatioF();
  // Dragging right and down brings up what lies left and above, so the centre decreases: with a
  // ratio of 1, from (750, 450) to (650, 400).
  EXPECT_EQ(view.Centre(), before - QPointF(100, 50) / scale) << "the picture follows the mouse";
  // Dragging far beyond the corner stops with the corner at the view's edge.
  QTest::mousePress(&view, Qt::LeftButton, {}, from);
  QTest::mouseMove(&view, from + QPoint(5000, 5000));
  QTest::mouseRelease(&view, Qt::LeftButton, {}, from + QPoint(5000, 5000));
  // With the picture's corner at the view's corner, the centre is half the view's size, converted
  // to picture pixels.
  EXPECT_EQ(view.Centre(), QPointF(view.width() / 2.0, view.height() / 2.0) / scale);
}

TEST_F(ComparisonViewTest, ASourceThatCannotBeLoadedShowsWhy) {
  // The spy has to be connected before the job is shown, or it could miss the signal.
  QSignalSpy shown(&preview_, &PreviewWindow::PicturesShown);
  preview_.ShowJob({2, (dir_ / "gone.bmp").string(), {}});
  ASSERT_TRUE(shown.wait(30'000));
  // SetUp has already shown a picture, so this also proves that the earlier source is not left on
  // display.
  EXPECT_TRUE(View().SourceImage().isNull());
  EXPECT_EQ(preview_.findChild<QLabel*>("previewNote")->text(), "The source cannot be shown.");
}

}  // namespace
}  // namespace orvex::testing
