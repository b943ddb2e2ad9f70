/*
 * Checks what the window shows while a run is under way: the bar, the job statuses, the time left
 * and the effect of Stop. A gate holds the run at a chosen log line, so the window is read at a
 * known point and not at whatever moment the test reaches it. Reports cross to the window through
 * the event loop, so a test waits for the hold, lets events run, checks, and then releases the
 * gate or stops the run. The estimate behind the time left is also tested alone, without a window.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>

#include "test_images.h"
#include "ui/time_left.h"
#include "window_test_support.h"

namespace orvex::testing {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;



class WindowProgressTest : public WindowTest {
 protected:
  // Grid rows count jobs from 1, so Status(1) is the first image.
  QString Status(int grid_row) const { return window->GridCell(grid_row, GridColumn(ui::JobColumn::Status)); }
  QProgressBar* Bar() const { return Control<QProgressBar>("globale"); }
  QString TimeLeft() const { return Control<QLabel>("timeLeft")->text(); }
};

// Held where the run stands inside the first image and where the second begins: the bar
// counts each image as 100 steps, so it moves inside an image and stands at every
// image's end where a bar of images stood; each job's status says the same.
TEST_F(WindowProgressTest, TheBarMovesInsideAnImageAndTheStatusesFollowTheRun) {
  TempDir dir;
  // 12 columns: below 20, the pass writes a line at every column, "50%" at the sixth.
  const QString first = WriteBitmap(dir, "first.bmp", 12, 9, 1);
  const QString second = WriteBitmap(dir, "second.bmp", 12, 9, 2);
  struct Hold {
    const char* where;
    std::string line;
    int bar;
    QString first_status;  // "Done: " is followed by the computation time
    QString second_status;
  };
  // Half of the first image is 50 steps; the start of the second is the first image's whole 100
  // plus nothing of its own.
  const Hold holds[] = {
      {"half way through the first image's pass", "50%", 50, "Running: 50%", "Waiting"},
      {"where the second image starts", "Image: " + second.toStdString(), 100, "Done: ", "Running: 0%"},
  };
  for (const Hold& hold : holds) {
    SCOPED_TRACE(hold.where);
    LineGate& held = OpenHeldAt(hold.line);
    // Each round needs an empty list, or the images of the round before would add to the bar's
    // maximum and shift the status rows.
    jobs.Clear();
    AddImages({first, second});
    QSignalSpy ended(window.get(), &ui::Tcodice::RunEnded);
    Click("esegui");
    ASSERT_TRUE(held.WaitUntilHeld(seconds(60)));
    // The reports sent before the hold arrive through the event loop.
    EXPECT_TRUE(ProcessEventsUntil([&] { return Bar()->value() == hold.bar; }, seconds(10)))
        << "the bar stands at " << Bar()->value();
    // Two images of 100 steps each, fixed while the value moves.
    EXPECT_EQ(Bar()->maximum(), 200);
    EXPECT_TRUE(Status(1).startsWith(hold.first_status)) << Status(1).toStdString();
    EXPECT_EQ(Status(2), hold.second_status);
    held.Release();
    // wait() notices only a signal that comes while it waits, so an end that was already delivered
    // is found by the count.
    ASSERT_TRUE(ended.count() > 0 || ended.wait(60'000));
    EXPECT_EQ(Bar()->value(), 200);
    EXPECT_TRUE(Status(1).startsWith("Done: ")) << Status(1).toStdString();
    EXPECT_TRUE(Status(2).startsWith("Done: ")) << Status(2).toStdString();
  }
}

TEST_F(WindowProgressTest, TheTimeLeftShowsOnceThePaceIsKnownAndGoesWithTheRun) {
  LineGate& held = OpenHeldAt("50%");
  TempDir dir;
  AddImages({WriteBitmap(dir, "first.bmp", 12, 9, 3), WriteBitmap(dir, "second.bmp", 12, 9, 4)});
  // Stopped before the run starts, so the time elapsed is exactly what the test advances, however
  // slow the machine is.
  clock.Stop();
  QSignalSpy ended(window.get(), &ui::Tcodice::RunEnded);
  Click("esegui");
  ASSERT_TRUE(held.WaitUntilHeld(seconds(60)));
  ASSERT_TRUE(ProcessEventsUntil([&] { return Bar()->value() == 50; }, seconds(10)));
  EXPECT_EQ(TimeLeft(), "") << "no time has passed: there is no pace to go by";

  // Half an image of two in 100 seconds: 150 steps of 200 to go take 300 seconds more.
  clock.Advance(seconds(100));
  // The run is still held and sends no progress, so the text has to appear from the passing of
  // time alone.
  EXPECT_TRUE(ProcessEventsUntil([&] { return !TimeLeft().isEmpty(); }, seconds(10)))
      << "the estimate comes without waiting for more progress";
  EXPECT_EQ(TimeLeft(), "About 5 min left");

  held.Release();
  ASSERT_TRUE(ended.wait(60'000));
  EXPECT_EQ(TimeLeft(), "");
}

TEST(TimeLeft, IsThePaceSoFarAppliedToWhatRemains) {
  struct Case {
    const char* name;
    seconds elapsed;
    long long done;
    long long total;
    std::optional<seconds> left;
  };
  // The time left is elapsed * (total - done) / done: 60 s for 25 of 100 leaves 60 * 75 / 25 = 180
  // s. There is no estimate without progress, after a single second, or when more is done than the
  // total.
  const Case cases[] = {
      {"a quarter in a minute", seconds(60), 25, 100, seconds(180)},
      {"nothing done yet", seconds(60), 0, 100, std::nullopt},
      {"too early to tell", seconds(1), 50, 100, std::nullopt},
      {"all done", seconds(60), 100, 100, seconds(0)},
      {"more done than counted", seconds(60), 150, 100, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ui::EstimateTimeLeft(c.elapsed, c.done, c.total), c.left);
  }
  // Minutes are rounded to the nearest: 29 s rounds to none and 30 s to one. At 59 min 30 s the
  // rounding reaches 60, which has to carry into the hours and not read as 60 min.
  const std::pair<seconds, const char*> texts[] = {
      {seconds(29), "Less than a minute left"}, {seconds(30), "About 1 min left"},
      {seconds(59 * 60 + 29), "About 59 min left"}, {seconds(59 * 60 + 30), "About 1 h 0 min left"},
      {seconds(25 * 3600 + 5 * 60), "About 25 h 5 min left"}};
  for (const auto& [left, text] : texts) EXPECT_EQ(ui::TimeLeftText(left), text) << left.count();
}

TEST_F(WindowProgressTest, StopEndsTheRunInItsImageSavingNothingAndStartingNoOtherJob) {
  LineGate& held = OpenHeldAt("Calculating visual appearance...");
  TempDir dir;
  const QString first = WriteBitmap(dir, "first.bmp", 12, 9, 5);
  const QString second = WriteBitmap(dir, "second.bmp", 12, 9, 6);
  AddImages({first, second});
  auto* stop = Control<QPushButton>("stop");
  EXPECT_FALSE(stop->isEnabled()) << "no run to stop";

  QSignalSpy ended(window.get(), &ui::Tcodice::RunEnded);
  Click("esegui");
  EXPECT_TRUE(stop->isEnabled());
  ASSERT_TRUE(held.WaitUntilHeld(seconds(60)));
  Click("stop");
  ASSERT_TRUE(ended.wait(60'000));

  // The test does not release the gate, so the run gets past it only when Stop cancels it or when
  // the gate gives up waiting.
  EXPECT_FALSE(held.GaveUp()) << "Stop did not cancel the image in progress";
  EXPECT_FALSE(window->IsRunning());
  for (const auto& entry : fs::directory_iterator(dir.path()))
    EXPECT_TRUE(entry.path().filename() == "first.bmp" || entry.path().filename() == "second.bmp")
        << "no partial or temporary file: " << entry.path();
  const QStringList log = LogLines();
  EXPECT_EQ(log.filter(QRegularExpression("^Image: ")), QStringList{"Image: " + first}) << "the next job never started";
  EXPECT_EQ(log.back(), "Stopped: the image in progress was not saved.");
  EXPECT_TRUE(dialogs.messages.empty()) << "the user knows they stopped it";
  // The first image had started, yet it goes back to Waiting like the one never reached, since
  // nothing of it was kept.
  EXPECT_EQ(Status(1), "Waiting");
  EXPECT_EQ(Status(2), "Waiting");
  EXPECT_FALSE(stop->isEnabled());
  EXPECT_TRUE(Control<QPushButton>("esegui")->isEnabled());

  // The same list is run without adding the images again, so both results prove that Stop left no
  // job marked as done.
  ASSERT_TRUE(RunToEnd()) << "a stopped list runs again whole";
  EXPECT_TRUE(fs::exists(DefaultResult(first)));
  EXPECT_TRUE(fs::exists(DefaultResult(second)));
}

}  // namespace
}  // namespace orvex::testing
