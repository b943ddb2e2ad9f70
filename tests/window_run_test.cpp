/*
 * Runs job lists through the window, from the click on Start to the closing box, and checks the
 * log, the grid, the files on disk and the kept settings. Dialogs are recorded by the fixture and
 * not shown, so a test can count them and choose their answers. Tests that act in the middle of a
 * run hold it at a log line first, act, and then release it, or leave it held to prove that
 * closing cancels it. RunEnded marks the point after which results and messages may be read.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include "engine/batch_run.h"
#include "test_images.h"
#include "ui/preview_window.h"
#include "window_test_support.h"

namespace orvex::testing {
namespace {

namespace fs = std::filesystem;
using ui::MessageKind;

// The line at which tests hold a run: an image is in progress and its result is not yet saved.
constexpr const char* kComparisonStarts = "Calculating visual appearance...";

// A small photo-like bitmap; `size` decides how long its comparison pass takes.


class QuietObserver final : public BatchObserver {
 public:
  // RunBatch reports to an observer; the direct run is judged by its outcome and its files, so the
  // reports are dropped.
  void LogMessage(std::string_view) override {}
  void ProgressChanged(int, int) override {}
};

// Indices of the lines that start with `prefix`.
std::vector<qsizetype> LinesStartingWith(const QStringList& lines, const QString& prefix) {
  // Filled in log order, so comparing two indices tells which line was written first.
  std::vector<qsizetype> found;
  for (qsizetype i = 0; i < lines.size(); ++i)
    if (lines[i].startsWith(prefix)) found.push_back(i);
  return found;
}

TEST_F(WindowTest, StartRunsTwoJobsOffTheGuiThreadAndEndsWithTheDoneBox) {
  TempDir dir;
  const QString first = WriteBitmap(dir, "first.bmp", 8, 6, 1);
  const QString second = WriteBitmap(dir, "second.bmp", 8, 6, 2);
  AddImages({first, second});

  QSignalSpy ended(window.get(), &ui::Tcodice::RunEnded);
  Click("esegui");
  EXPECT_FALSE(Control<QPushButton>("esegui")->isEnabled()) << "Start is disabled during a run";
  EXPECT_TRUE(window->IsRunning());
  // A run this short may have ended already, and wait() notices only a signal that comes while it
  // waits; the count covers that case.
  ASSERT_TRUE(ended.count() > 0 || ended.wait(60'000));

  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].kind, MessageKind::Information);
  EXPECT_EQ(dialogs.messages[0].text, "Done.\nResult images are in the same directories of original ones.");
  // Two results in one directory make one offer, not one for each image.
  EXPECT_EQ(dialogs.offered_folders, QStringList{QString::fromStdString(dir.path().string())});
  EXPECT_TRUE(dialogs.opened_folders.isEmpty()) << "the offer was declined";
  EXPECT_TRUE(Control<QPushButton>("esegui")->isEnabled());
  EXPECT_EQ(Control<QProgressBar>("globale")->maximum(), 200);
  EXPECT_EQ(Control<QProgressBar>("globale")->value(), 200);

  const QStringList log = LogLines();
  ASSERT_FALSE(log.isEmpty());
  EXPECT_EQ(log.front(), "Starting computation...");
  const auto starts = LinesStartingWith(log, "Image: ");
  const auto ends = LinesStartingWith(log, "Computation time: ");
  ASSERT_EQ(starts.size(), 2u);
  ASSERT_EQ(ends.size(), 2u);
  EXPECT_EQ(log[starts[0]], "Image: " + first);
  EXPECT_EQ(log[starts[1]], "Image: " + second);
  // Start, end, start, end: the second image begins only after the first one's time is logged, so
  // the jobs do not overlap.
  EXPECT_LT(starts[0], ends[0]);
  EXPECT_LT(ends[0], starts[1]);
  EXPECT_LT(starts[1], ends[1]);
  // Only the line with the totals follows the last computation time.
  EXPECT_EQ(ends[1], log.size() - 2);
  EXPECT_EQ(log.back(), "Saved 2, skipped 0, failed 0, passed over 0.");
  EXPECT_EQ(log[starts[0] + 2], "Width: 8 pixels");
  EXPECT_EQ(log[starts[0] + 3], "Height: 6 pixels");
  const auto saves = LinesStartingWith(log, "Saving image ");
  ASSERT_EQ(saves.size(), 2u);
  EXPECT_EQ(log[saves[1]], "Saving image " + QString::fromStdString(DefaultResult(second).string()) + "...");

  // The window's results are the ones the engine writes for the same jobs directly.
  TempDir direct;
  JobTable same_jobs;
  for (const QString& source : {first, second}) {
    // The copy keeps its file name in another directory, so its result has the same name as the
    // window's and the two can be paired below.
    const fs::path copy = direct / fs::path(source.toStdString()).filename().string();
    fs::copy_file(source.toStdString(), copy);
    // The settings come from the window's own first job and only the file changes; any other
    // difference would make the comparison of bytes below meaningless.
    ImageJob job = *jobs.Row(0);
    job.FileName = copy.string();
    same_jobs.Append(job);
  }
  BatchSettings settings;
  settings.decimal_separator = ",";
  QuietObserver observer;
  CancellationToken cancel;
  ASSERT_EQ(RunBatch(same_jobs, settings, observer, cancel, clock).outcome, BatchOutcome::Completed);
  for (const QString& source : {first, second}) {
    const fs::path from_window = DefaultResult(source);
    ASSERT_TRUE(fs::exists(from_window)) << from_window;
    // Compared byte for byte, so the headers have to agree as well as the pixels.
    EXPECT_EQ(ReadFile(from_window), ReadFile(direct / from_window.filename().string()));
  }

  // 8 x 6 = 48 pixels: the result has the size of its source.
  EXPECT_EQ(DecodeBmp24(ReadFile(DefaultResult(second))).pixels.size(), 48u);

  // The window keeps the result saved for each job: the last job's preview shows its
  // source and that result.
  window->show();
  auto* grid = Control<QTableView>("tabella");
  // The model counts rows from 0, so index 1 is the second job, while GridCell counts jobs from 1.
  // The window is shown first so that the cell has a place on screen to click.
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(1, 0)).center());
  const auto* preview = window->findChild<ui::PreviewWindow*>("preview");
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->Job().source_path, second.toStdString());
  EXPECT_EQ(preview->Job().result_path, DefaultResult(second).string());
}

// An empty list is a completed run, not an error: the log has its first and last lines with
// nothing between, and the usual box appears.
TEST_F(WindowTest, StartWithAnEmptyListSaysDoneAtOnce) {
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(LogLines(), (QStringList{"Starting computation...", "Saved 0, skipped 0, failed 0, passed over 0."}));
  EXPECT_EQ(Control<QProgressBar>("globale")->value(), 0);
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_TRUE(dialogs.messages[0].text.startsWith("Done."));
}

TEST_F(WindowTest, ClearListDuringARunEndsItAfterTheCurrentImage) {
  LineGate& held = OpenHeldAt(kComparisonStarts);
  TempDir dir;
  const QString first = WriteBitmap(dir, "first.bmp", 12, 9, 3);
  const QString second = WriteBitmap(dir, "second.bmp", 12, 9, 4);
  AddImages({first, second});

  QSignalSpy ended(window.get(), &ui::Tcodice::RunEnded);
  Click("esegui");
  ASSERT_TRUE(held.WaitUntilHeld(std::chrono::seconds(60)));
  // The lines sent before the hold reach the log before the click, as on screen.
  ASSERT_TRUE(ProcessEventsUntil([&] { return LogLines().contains(kComparisonStarts); }));
  // Clears the log as well as the list while the worker stands at the gate, so whatever the log
  // holds afterwards was sent after the release.
  Click("eliminalista");
  EXPECT_TRUE(LogLines().isEmpty());
  held.Release();
  ASSERT_TRUE(ended.wait(60'000));

  EXPECT_TRUE(fs::exists(DefaultResult(first))) << "the image in progress is finished and saved";
  EXPECT_FALSE(fs::exists(DefaultResult(second)));
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_TRUE(dialogs.messages[0].text.startsWith("Done."));
  const QStringList log = LogLines();
  ASSERT_FALSE(log.isEmpty());
  // The line the run was held at went with the cleared log, so the pass's first progress line now
  // leads.
  EXPECT_EQ(log.front(), "0%");
  EXPECT_TRUE(LinesStartingWith(log, "Image: ").empty());
  ASSERT_GE(log.size(), 2);
  EXPECT_TRUE(log[log.size() - 2].startsWith("Computation time: "));
  EXPECT_EQ(log.back(), "Saved 1, skipped 0, failed 0, passed over 0.");
  // One image of the two counted at the start was finished, so the bar stops at 100 of 200
  // although the run ended normally.
  EXPECT_EQ(Control<QProgressBar>("globale")->value(), 100);
  EXPECT_EQ(Control<QProgressBar>("globale")->maximum(), 200);
  EXPECT_EQ(GridRow(1), std::vector<QString>(kGridColumns)) << "no status in an emptied row";
}

TEST_F(WindowTest, AddImagesDuringARunExtendsIt) {
  LineGate& held = OpenHeldAt(kComparisonStarts);
  TempDir dir;
  const QString first = WriteBitmap(dir, "first.bmp", 8, 6, 5);
  const QString later = WriteBitmap(dir, "later.bmp", 8, 6, 6);
  AddImages({first});

  QSignalSpy ended(window.get(), &ui::Tcodice::RunEnded);
  Click("esegui");
  ASSERT_TRUE(held.WaitUntilHeld(std::chrono::seconds(60)));
  // Added while the first image is held, so the run has to look at the list again after that image
  // to find it.
  AddImages({later});
  held.Release();
  ASSERT_TRUE(ended.wait(60'000));

  EXPECT_TRUE(fs::exists(DefaultResult(later)));
  EXPECT_EQ(LinesStartingWith(LogLines(), "Image: ").size(), 2u);
  // The maximum was set for one image and does not grow: two images run, but the bar ends at 100
  // and not at 200.
  EXPECT_EQ(Control<QProgressBar>("globale")->maximum(), 100) << "the count read at the start";
  EXPECT_EQ(Control<QProgressBar>("globale")->value(), 100);
}

TEST_F(WindowTest, AFailingJobEndsTheRunInACriticalBoxAndLeavesItsReasonInItsStatusAndTheLog) {
  TempDir dir;
  const QString good = WriteBitmap(dir, "good.bmp", 8, 6, 7);
  // Named but never written. It stands between two good images, so the test sees both that earlier
  // work is kept and that later work does not start.
  const QString missing = QString::fromStdString((dir / "missing.bmp").string());
  const QString never = WriteBitmap(dir, "never.bmp", 8, 6, 8);
  AddImages({good, missing, never});
  const int status = GridColumn(ui::JobColumn::Status);
  for (int row = 1; row <= 3; ++row) EXPECT_EQ(window->GridCell(row, status), "Waiting") << row;

  ASSERT_TRUE(RunToEnd());
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].kind, MessageKind::Critical);
  const QString reason = dialogs.messages[0].text;
  EXPECT_TRUE(reason.contains(missing)) << reason.toStdString();
  EXPECT_TRUE(fs::exists(DefaultResult(good)));
  EXPECT_FALSE(fs::exists(DefaultResult(never)));
  EXPECT_TRUE(Control<QPushButton>("esegui")->isEnabled());

  const QStringList log = LogLines();
  ASSERT_GE(log.size(), 3);
  EXPECT_TRUE(log[log.size() - 3].startsWith("Started at ")) << "the run's own lines stay as they were";
  // The third job is in none of the counts: a job never reached is not one passed over.
  EXPECT_EQ(log[log.size() - 2], "Saved 1, skipped 0, failed 1, passed over 0.");
  EXPECT_EQ(log.back(), "Failed: " + reason);
  // Done with the computation time its log block shows, failed with the box's reason,
  // and the job after it never started.
  const auto times = LinesStartingWith(log, "Computation time: ");
  ASSERT_EQ(times.size(), 1u);
  // The prefix is cut off the log line, so the status must repeat the very time that was logged.
  EXPECT_EQ(window->GridCell(1, status), "Done: " + log[times[0]].mid(QString("Computation time: ").size()));
  EXPECT_EQ(window->GridCell(2, status), "Failed: " + reason);
  EXPECT_EQ(window->GridCell(3, status), "Waiting");
  auto* grid = Control<QTableView>("tabella");
  // Model row 1 is grid row 2, the failed job; its tooltip gives the whole reason, which a narrow
  // column may cut.
  EXPECT_EQ(grid->model()->index(1, static_cast<int>(ui::JobColumn::Status)).data(Qt::ToolTipRole).toString(), "Failed: " + reason);

  // The missing file is still in the list, so this run fails too and brings the second box.
  ASSERT_TRUE(RunToEnd()) << "the window goes on after a failed run";
  EXPECT_EQ(dialogs.messages.size(), 2u);
}

// The pixel limit is the window's own setting: kept as soon as it is typed, shown by the
// next window, and a picture above it is refused from its header with the box's name.
TEST_F(WindowTest, APictureAboveThePixelLimitIsRefusedNamingTheBoxAndTheLimitIsKeptForTheNextWindow) {
  TempDir dir;
  const QString within = WriteBitmap(dir, "within.bmp", 6, 5, 3);  // 30 pixels
  const QString above = WriteBitmap(dir, "above.bmp", 8, 4, 4);    // 32 pixels
  EXPECT_EQ(Control<QLineEdit>("pixelLimit")->text(), "200000000");
  Type("pixelLimit", "30");
  // A new window takes the place of the old one, so the box can show 30 only if the limit was
  // stored.
  Open(CommaLocale());
  EXPECT_EQ(Control<QLineEdit>("pixelLimit")->text(), "30") << "the limit of the window before";
  // The file is read directly because QSettings objects in one process share their values, and
  // another one could answer 30 before anything was on disk.
  std::ifstream kept(QSettings().fileName().toStdString());
  const std::string kept_text((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
  EXPECT_NE(kept_text.find("pixelLimit=30"), std::string::npos) << "on disk, for the next session: " << kept_text;

  AddImages({within, above});
  ASSERT_TRUE(RunToEnd());
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].kind, MessageKind::Critical);
  // The limit itself is allowed: 6 x 5 = 30 passes, while 8 x 4 = 32 is refused.
  EXPECT_EQ(dialogs.messages[0].text.toStdString(),
            "Cannot process \"" + above.toStdString() +
                "\": it is 8 x 4 pixels, 32 in all, more than the limit of 30. Give a larger number in the box "
                "\"Pixel limit:\" to raise the limit, or 0 to lift it.");
  EXPECT_TRUE(fs::exists(DefaultResult(within)));
  EXPECT_FALSE(fs::exists(DefaultResult(above)));

  for (const char* lifted : {"0", "none"}) {
    SCOPED_TRACE(lifted);
    // Removed before each round, or the result of the round with "0" would satisfy the check for
    // "none". Nothing is there the first time, which remove accepts.
    fs::remove(DefaultResult(above));
    Type("pixelLimit", lifted);
    ASSERT_TRUE(RunToEnd());
    EXPECT_TRUE(fs::exists(DefaultResult(above))) << "no limit";
  }
  Open(CommaLocale());
  // "none" was typed last, but the limit is kept as a number, so the next window shows 0.
  EXPECT_EQ(Control<QLineEdit>("pixelLimit")->text(), "0");
}

TEST_F(WindowTest, APixelLimitThatIsNoWholeNumberIsSaidInABoxAndNothingRuns) {
  TempDir dir;
  AddImages({WriteBitmap(dir, "photo.bmp", 8, 6, 5)});
  // A valid limit goes in first, so that the end of the test can show that none of the bad texts
  // replaced it.
  Type("pixelLimit", "1000");
  // Empty, negative, a fraction, a grouping dot, a word other than "none", and twenty digits,
  // which are more than 64 bits can hold.
  for (const char* text : {"", "-5", "2,5", "1.000", "no", "99999999999999999999"}) {
    SCOPED_TRACE(text);
    // Emptied each round so that the count of one below belongs to this text alone.
    dialogs.messages.clear();
    Type("pixelLimit", QString::fromUtf8(text));
    Click("esegui");
    EXPECT_FALSE(window->IsRunning());
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].kind, MessageKind::Critical);
    EXPECT_EQ(dialogs.messages[0].text.toStdString(), "The box \"Pixel limit:\" reads \"" + std::string(text) +
                                                          "\", which is not a whole number of pixels (0 for no limit).");
  }
  // Not even the line that opens a run was logged, so each text was refused before the run began.
  EXPECT_TRUE(LogLines().isEmpty());
  Open(CommaLocale());
  EXPECT_EQ(Control<QLineEdit>("pixelLimit")->text(), "1000") << "the last limit the box held is kept";
}

TEST_F(WindowTest, ClosingDuringARunAsksCancelsWaitsAndSavesNothingOfTheImage) {
  LineGate& held = OpenHeldAt(kComparisonStarts);
  TempDir dir;
  const QString image = WriteBitmap(dir, "image.bmp", 12, 9, 9);
  AddImages({image});
  window->show();

  Click("esegui");
  ASSERT_TRUE(held.WaitUntilHeld(std::chrono::seconds(60)));
  // Refused first: close() must return false and leave the run as it was, still held at the gate.
  dialogs.confirm_answer = false;
  EXPECT_FALSE(window->close()) << "the user chose to go on";
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(window->IsRunning());

  dialogs.confirm_answer = true;
  EXPECT_TRUE(window->close());
  // One question for each attempt to close; the first answer is not remembered.
  EXPECT_EQ(dialogs.confirmations, 2);
  EXPECT_FALSE(window->isVisible());
  // The worker is gone once close returns; whatever it left queued shows nothing.
  QCoreApplication::processEvents();
  EXPECT_FALSE(window->IsRunning());
  // Checked after close() has returned and the queued events have run, so a late save would be
  // seen here.
  EXPECT_FALSE(fs::exists(DefaultResult(image)));
  for (const auto& entry : fs::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().filename(), "image.bmp") << "no partial or temporary file";
  EXPECT_TRUE(dialogs.messages.empty());
  // The gate is not released in this test, so only a cancelled run or a gate that gave up lets
  // close() return.
  EXPECT_FALSE(held.GaveUp()) << "closing did not cancel the run";
}

// The window can go without being closed first (its owner ends): the run goes with it,
// cancelled and waited for, as when the user closes it.
TEST_F(WindowTest, DestroyingTheWindowDuringARunCancelsTheRunAndWaitsForIt) {
  LineGate& held = OpenHeldAt(kComparisonStarts);
  TempDir dir;
  const QString image = WriteBitmap(dir, "image.bmp", 12, 9, 10);
  AddImages({image});
  Click("esegui");
  ASSERT_TRUE(held.WaitUntilHeld(std::chrono::seconds(60)));

  // Destroys the window with the worker still at the gate. The worker has to be finished when this
  // returns, since the directory is read right afterwards.
  window.reset();
  EXPECT_FALSE(held.GaveUp()) << "the run was not cancelled";
  for (const auto& entry : fs::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().filename(), "image.bmp") << "no result, partial or temporary file";
}

// The counterpart of closing during a run: the question depends on a run being in progress, not on
// closing itself.
TEST_F(WindowTest, ClosingWhenIdleAsksNothing) {
  window->show();
  EXPECT_TRUE(window->close());
  EXPECT_EQ(dialogs.confirmations, 0);
}

}  // namespace
}  // namespace orvex::testing
