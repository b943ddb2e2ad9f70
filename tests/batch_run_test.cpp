/*
 * Runs real jobs on small pictures in a temporary directory and checks the log, progress, outcome
 * and files they leave. Most tests fill the fixture's job table and call Run(), which hands it to
 * RunBatch with a clock that moves one second a reading; others build a JobRunner or a job source
 * themselves to see one layer alone. The observer records what the run reports, and its on_line
 * hook acts in the middle of a run, at a known log line, to cancel or to change the list. Records
 * pile up and a token stays cancelled, so tests that read them over several runs start with new or
 * emptied ones.
 */
#include "engine/batch_run.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "appearance/engine_table.h"
#include "engine/result_path.h"
#include "listed_jobs.h"
#include "recording_observer.h"
#include "support/error.h"
#include "support/peak_memory.h"
#include "test_images.h"

namespace orvex {
namespace {

using testing::RecordingObserver;

// Each reading advances by `step`; the wall clock starts where the test puts it.
class SteppingClock final : public Clock {
 public:
  SteppingClock(std::chrono::system_clock::time_point wall_start, std::chrono::seconds step)
      : wall_(wall_start), step_(step) {}
  // Both clocks move together by the same multiple of the step, and the first reading is the start
  // itself. Two readings in a row are therefore exactly one step apart, which makes a job's
  // computation time predictable.
  Reading Now() const override {
    const Reading r{wall_ + step_ * readings_, std::chrono::steady_clock::time_point{} + step_ * readings_};
    ++readings_;
    return r;
  }

 private:
  std::chrono::system_clock::time_point wall_;
  std::chrono::seconds step_;
  // Mutable because Now() is const and still has to count its calls.
  mutable int readings_ = 0;
};

// GoogleTest builds a new fixture for each test, so the list, the settings, the token and the
// directory start fresh; within one test they carry over from run to run.
class BatchRunTest : public ::testing::Test {
 protected:
  // The pixel seed is fixed, so two pictures of one size have the same content whatever their
  // names. A name used again means the same path.
  std::filesystem::path SmallPicture(const std::string& name, int width = 6, int height = 4) {
    const auto path = dir_ / name;
    testing::WriteFile(path, testing::HandMadeBmp24(width, height, testing::PhotoLikePixels(width, height, 9)));
    return path;
  }

  // The wall clock starts at the real time, so the logged times of day differ between runs and
  // need MaskedLog(), while durations stay fixed by the one-second step.
  BatchResult Run() {
    SteppingClock clock(std::chrono::system_clock::now(), std::chrono::seconds(1));
    return RunBatch(jobs_, settings_, observer_, cancel_, clock);
  }

  // The log with the clock readings masked.
  std::vector<std::string> MaskedLog() const {
    // Masks the time of day only; the "Computation time" line is kept, since the stepping clock
    // makes it exact. rfind with position 0 looks at the start of the line alone, so the words
    // inside a path are left as they are.
    std::vector<std::string> masked;
    for (const std::string& line : observer_.lines) {
      std::string m = line;
      for (const char* prefix : {"Started at ", "Finished at "})
        if (m.rfind(prefix, 0) == 0) m = std::string(prefix) + "<time>";
      masked.push_back(m);
    }
    return masked;
  }

  testing::TempDir dir_;
  JobTable jobs_;
  BatchSettings settings_;
  RecordingObserver observer_;
  CancellationToken cancel_;
};

// The picture is 25 columns wide, so each finished column is 4% of the pass. The expected lines
// follow those steps up to 92% and then go straight to 100%, with no 96% between. The order of the
// lines is part of what is checked.
TEST_F(BatchRunTest, LogOfOneFullImageJobLineByLine) {
  const auto source = SmallPicture("lake.bmp", 25, 2);
  ImageJob job = testing::DefaultJob(source);
  job.KeepOriginalGray = true;
  jobs_.Append(job);
  EXPECT_EQ(Run().outcome, BatchOutcome::Completed);

  // One path from BuildResultPath is held against the log line, the file on disk and the
  // observer's record, so the three cannot drift apart.
  const std::string result = BuildResultPath(job, PictureFormat::Bmp, ".");
  std::vector<std::string> expected{"Starting computation...",
                                    "Image: " + source.string(),
                                    "Started at <time>",
                                    "Width: 25 pixels",
                                    "Height: 2 pixels",
                                    "Memory allocation...",
                                    "Precalculation of parameters...",
                                    "Loading image...",
                                    "Calculating the mean gray of the original image",
                                    "Calculating visual appearance...",
                                    "0%",
                                    "4%", "8%", "12%", "16%", "20%", "24%", "28%", "32%", "36%", "40%", "44%",
                                    "48%", "52%", "56%", "60%", "64%", "68%", "72%", "76%", "80%", "84%",
                                    "88%", "92%",
                                    "100%",
                                    "Saving image " + result + "...",
                                    "Finished at <time>",
                                    "Computation time: 00:00:01",
                                    "Saved 1, skipped 0, failed 0, passed over 0."};
  EXPECT_EQ(MaskedLog(), expected);
  EXPECT_TRUE(std::filesystem::exists(result));
  EXPECT_EQ(observer_.started, (std::vector<std::pair<int, std::string>>{{0, source.string()}}));
  ASSERT_EQ(observer_.saved.size(), 1u);
  EXPECT_EQ(observer_.saved[0].source_path, source.string());
  EXPECT_EQ(observer_.saved[0].result_path, result);
  // Decoding the file shows that a readable picture of the source's width was written, not just a
  // file of the right name.
  EXPECT_EQ(testing::DecodeBmp24(testing::ReadFile(result)).width, 25);
}

// The engine a job reports is the one that computed it: one asked for where it does not
// take the pass is replaced before the pass, with a line in the log saying why.
TEST_F(BatchRunTest, TheEngineReportedIsTheEngineThatRan) {
  struct Case {
    const char* name;
    AppearanceEngine asked;
    float alfa;
    int side;
    AppearanceEngine ran;
    bool noted;
  };
  // Grid is kept at Alfa 0.01 and gives way to the spectral engine at 0.2. Auto picks Exact for 40
  // x 40 pixels and Spectral for 200 x 200 at Alfa 0.2. A note is expected only where a named
  // engine was replaced: Auto asks for none, so its choice replaces nothing.
  for (const Case& c : {Case{"grid where it applies", AppearanceEngine::Grid, 0.01f, 120, AppearanceEngine::Grid, false},
                        Case{"grid at Alfa 0.2", AppearanceEngine::Grid, 0.2f, 120, AppearanceEngine::Spectral, true},
                        Case{"auto, small", AppearanceEngine::Auto, 0.01f, 40, AppearanceEngine::Exact, false},
                        Case{"auto at Alfa 0.2", AppearanceEngine::Auto, 0.2f, 200, AppearanceEngine::Spectral, false},
                        Case{"spectral", AppearanceEngine::Spectral, 0.01f, 40, AppearanceEngine::Spectral, false}}) {
    SCOPED_TRACE(c.name);
    ImageJob job = testing::DefaultJob(SmallPicture("e.bmp", c.side, c.side));
    job.Alfa = c.alfa;
    // Set before the runner is built, since the runner receives the settings in its constructor.
    settings_.engine = c.asked;
    RecordingObserver observer;
    SteppingClock clock(std::chrono::system_clock::now(), std::chrono::seconds(1));
    JobRunner runner(settings_, observer, cancel_, clock);
    const JobOutcome outcome = runner.Run(0, job);
    EXPECT_EQ(outcome.status, JobStatus::Saved) << outcome.message;
    EXPECT_EQ(outcome.engine, c.ran);
    // Both phrases must stand in the same line, and the second must name the engine that really
    // ran; a note naming another engine does not count.
    const bool noted = std::any_of(observer.lines.begin(), observer.lines.end(), [&](const std::string& line) {
      return line.find("engine does not take this image") != std::string::npos &&
             line.find("the " + std::string(AppearanceEngineName(c.ran)) + " engine computes it") != std::string::npos;
    });
    EXPECT_EQ(noted, c.noted);
  }
}

// The loop both programs share, over a source of every kind of item: a result named
// with its source is passed over with a line in the log, a name that cannot be a job is
// a failed image, and with keep_going the run goes on past it; items with a position
// count in the progress.
TEST_F(BatchRunTest, TheSharedLoopPassesOverFailsAndGoesOn) {
  // Hands out a fixed list of items in order. At the end next_ stays where it is, so further calls
  // keep returning nothing.
  class ScriptedSource final : public JobSource {
   public:
    explicit ScriptedSource(std::vector<SourcedJob> items) : items_(std::move(items)) {}
    std::optional<SourcedJob> Next() override {
      if (next_ == items_.size()) return std::nullopt;
      return items_[next_++];
    }

   private:
    std::vector<SourcedJob> items_;
    std::size_t next_ = 0;
  };
  const ImageJob source = testing::DefaultJob(SmallPicture("a.bmp"));
  const std::string result = BuildResultPath(source, PictureFormat::Bmp, ".");
  // The items below hold pointers to this object, so it must outlive both rounds of the loop.
  const SourcesNamedTogether named({source.FileName, result});
  ImageJob result_job = source;
  result_job.FileName = result;
  ImageJob missing = source;
  missing.FileName = (dir_ / "missing.bmp").string();
  using Kind = SourcedJob::Kind;
  // The same five items run twice. Without keep_going the run must end at the third, the failure;
  // with it, the last two are reached as well.
  for (const bool keep_going : {false, true}) {
    SCOPED_TRACE(keep_going ? "keep going" : "first failure ends it");
    // The first round saves this file; removing it lets the second start from the same state.
    std::filesystem::remove(result);
    ScriptedSource jobs({{Kind::Job, source, {}, 0, 0, &named},
                         {Kind::PassedOver, source, "Passing over notes.txt: not a picture", 1, 0, nullptr},
                         {Kind::Failure, missing, "Cannot read the list to its end", -1, 1, nullptr},
                         {Kind::Job, result_job, {}, 2, 1, &named},
                         {Kind::Job, source, {}, 3, 2, nullptr}});
    RecordingObserver observer;
    SteppingClock clock(std::chrono::system_clock::now(), std::chrono::seconds(1));
    JobRunner runner(settings_, observer, cancel_, clock);
    const RunTally tally = RunJobs(jobs, runner, observer, {keep_going, 4}, cancel_);
    EXPECT_EQ(tally.failed, 1);
    EXPECT_EQ(tally.failure, "Cannot read the list to its end");
    EXPECT_EQ(tally.ended_by_failure, !keep_going);
    // The first item is saved in both rounds. The last one names the same source and is reached,
    // and saved again, only with keep_going.
    EXPECT_EQ(tally.saved, keep_going ? 2 : 1);
    const auto logged = [&](const std::string& text) {
      return std::find(observer.lines.begin(), observer.lines.end(), text) != observer.lines.end();
    };
    EXPECT_TRUE(logged("Passing over notes.txt: not a picture"));
    // The item whose source is itself a result comes after the failure, so its line can appear
    // only when the run goes on.
    EXPECT_EQ(logged(ResultWithItsSourceMessage(result, source.FileName)), keep_going);
    using Ended = std::pair<std::string, JobStatus>;
    // Items passed over appear in the log but not among the ended jobs, whereas the failed one
    // does, under the name it carried.
    std::vector<Ended> expected{{source.FileName, JobStatus::Saved}, {missing.FileName, JobStatus::Failed}};
    if (keep_going) expected.emplace_back(source.FileName, JobStatus::Saved);
    EXPECT_EQ(observer.ended, expected);
    // The total is 4 although there are five items: the failure has position -1 and does not
    // advance the count. Up to it, the job and the passed-over item give 1 and 2; beyond it, the
    // passed-over result and the last job give 3 and 4.
    std::vector<std::pair<int, int>> progress{{0, 4}, {1, 4}, {2, 4}};
    if (keep_going) progress.insert(progress.end(), {{3, 4}, {4, 4}});
    EXPECT_EQ(observer.progress, progress);
  }
}

TEST_F(BatchRunTest, EmptyListOnlyStartsAndSetsTheProgressBar) {
  EXPECT_EQ(Run().outcome, BatchOutcome::Completed);
  EXPECT_EQ(observer_.lines,
            (std::vector<std::string>{"Starting computation...", "Saved 0, skipped 0, failed 0, passed over 0."}));
  // The bar is set exactly once, to 0 of 0, so whoever shows it must cope with a total of zero.
  EXPECT_EQ(observer_.progress, (std::vector<std::pair<int, int>>{{0, 0}}));
}

TEST_F(BatchRunTest, TwoJobsAdvanceTheProgressAndEachLogBlockIsWhole) {
  jobs_.Append(testing::DefaultJob(SmallPicture("a.bmp")));
  ImageJob sign = testing::DefaultJob(SmallPicture("b.bmp"));
  sign.Shape = Shape::Sign;
  // An inverse slope of 0 is refused for a Slope job, as a later test shows, but is valid for
  // Sign.
  sign.InverseSlope = 0;
  sign.Scaling = Scaling::Linear;
  jobs_.Append(sign);
  EXPECT_EQ(Run().outcome, BatchOutcome::Completed);
  EXPECT_EQ(observer_.progress, (std::vector<std::pair<int, int>>{{0, 2}, {1, 2}, {2, 2}}));

  // Keeps the first and last line of each image's block, cut to six characters, so "Computation
  // time: " becomes "Comput". Strict alternation proves that the second image's block begins after
  // the first one's has ended.
  std::vector<std::string> block_edges;
  for (const std::string& line : observer_.lines)
    if (line.rfind("Image: ", 0) == 0 || line.rfind("Computation time: ", 0) == 0) block_edges.push_back(line.substr(0, 6));
  EXPECT_EQ(block_edges, (std::vector<std::string>{"Image:", "Comput", "Image:", "Comput"}));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "a_FI_SLOPE_5_WPGW_SS_0.01.bmp"));
  // The name carries the job's own parameters: SIGN and LIN here, where the first job has SLOPE_5
  // and WPGW.
  EXPECT_TRUE(std::filesystem::exists(dir_ / "b_FI_SIGN_LIN_SS_0.01.bmp"));
  using std::chrono::seconds;
  EXPECT_EQ(observer_.finished, (std::vector<std::pair<int, seconds>>{{0, seconds(1)}, {1, seconds(1)}}));
}

// The percentages of one image for a progress bar: from the pass's columns (and the
// rebuild's for a sub-sampled job), rising, each once, and short of the image's end.
TEST_F(BatchRunTest, ImageProgressFollowsThePassAndTheRebuild) {
  struct Case {
    const char* name;
    int factor;  // 0: full image
    int pass_end;  // the percentage where the pass ends and a rebuild begins
  };
  // The pass covers the whole range of a full image but only 0 to 80 of a sub-sampled one, where
  // the rebuild follows. So the log's "50%" line, which counts the pass alone, has to come at 50
  // in the first case and at 40 in the second.
  const Case cases[] = {{"full image", 0, 100}, {"sub-sampled", 2, 80}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JobTable jobs;
    ImageJob job = testing::DefaultJob(SmallPicture("a.bmp", 80, 30));
    if (c.factor > 0) {
      job.SubsetMode = SubsetMode::Subsampled;
      job.SubFactor = c.factor;
    }
    // The same job is listed twice so that the checks can look at the second image, whose
    // percentages must start again from 0.
    jobs.Append(job);
    jobs.Append(job);
    RecordingObserver observer;
    int at_half_line = -1;
    int at_rebuild_line = -1;
    // Notes how far the image progress had come when a given log line arrived, with -1 for nothing
    // reported yet. The "50%" line counts only for the second image; the rebuild line is
    // overwritten by each image, so the second one's value remains.
    observer.on_line = [&](const std::string& line) {
      const int last = observer.image_progress.empty() ? -1 : observer.image_progress.back().second;
      if (line == "50%" && !observer.image_progress.empty() && observer.image_progress.back().first == 1)
        at_half_line = last;
      if (line == "Generating full image using Local Linear LUT...") at_rebuild_line = last;
    };
    SteppingClock clock(std::chrono::system_clock::now(), std::chrono::seconds(1));
    ASSERT_EQ(RunBatch(jobs, settings_, observer, cancel_, clock).outcome, BatchOutcome::Completed);

    std::vector<int> second_image;
    for (const auto& [index, percent] : observer.image_progress) {
      EXPECT_TRUE(index == 0 || index == 1) << index;
      if (index == 1) second_image.push_back(percent);
    }
    ASSERT_FALSE(second_image.empty());
    EXPECT_EQ(second_image.front(), 0);
    // The value stops at 99 because the end of an image is told by the batch progress, not by a
    // last percentage.
    EXPECT_EQ(second_image.back(), 99);
    // With less_equal as the ordering, is_sorted also rejects equal neighbours: 3 followed by 3
    // fails, so the values must rise strictly. Plain less would let repeats through.
    EXPECT_TRUE(std::is_sorted(second_image.begin(), second_image.end(), std::less_equal<int>()))
        << "rising, each value once";
    // Steps of a twentieth, 0, 5 and so on to 100, would give 21 values; more than that shows a
    // finer scale.
    EXPECT_GT(second_image.size(), 21u) << "finer than the log's twentieths";
    // The pass's "50%" line comes when half its columns are done.
    EXPECT_EQ(at_half_line, c.pass_end / 2);
    if (c.factor > 0) {
      EXPECT_EQ(at_rebuild_line, c.pass_end);
    }
  }
}

// With a 30-second step the start is read as 23:59:50 and the end as 00:00:20 of the next day.
// Subtracting the times of day would give a negative duration; the true one is 30 seconds.
TEST_F(BatchRunTest, ComputationTimeIsTheTrueDurationAcrossMidnight) {
  jobs_.Append(testing::DefaultJob(SmallPicture("a.bmp")));
  std::tm late{};
  // tm_year counts from 1900 and tm_mon from 0, so 11 is December. The -1 in tm_isdst lets mktime
  // work out daylight saving, and since mktime takes local time, the times expected in the log are
  // local too.
  late.tm_year = 2026 - 1900;
  late.tm_mon = 11;
  late.tm_mday = 17;
  late.tm_hour = 23;
  late.tm_min = 59;
  late.tm_sec = 50;
  late.tm_isdst = -1;
  SteppingClock clock(std::chrono::system_clock::from_time_t(std::mktime(&late)), std::chrono::seconds(30));
  RunBatch(jobs_, settings_, observer_, cancel_, clock);
  EXPECT_NE(std::find(observer_.lines.begin(), observer_.lines.end(), "Started at 23:59:50"), observer_.lines.end());
  EXPECT_NE(std::find(observer_.lines.begin(), observer_.lines.end(), "Finished at 00:00:20"), observer_.lines.end());
  EXPECT_NE(std::find(observer_.lines.begin(), observer_.lines.end(), "Computation time: 00:00:30"),
            observer_.lines.end());
}

// Clearing is not cancelling: the image in progress is still finished and saved, and the outcome
// is Completed. A job under way must therefore not depend on its row staying in the table.
TEST_F(BatchRunTest, ClearingTheListDuringAnImageEndsTheRunAfterIt) {
  jobs_.Append(testing::DefaultJob(SmallPicture("a.bmp")));
  jobs_.Append(testing::DefaultJob(SmallPicture("b.bmp")));
  observer_.on_line = [this](const std::string& line) {
    if (line == "Calculating visual appearance...") jobs_.Clear();
  };
  EXPECT_EQ(Run().outcome, BatchOutcome::Completed);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "a_FI_SLOPE_5_WPGW_SS_0.01.bmp"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "b_FI_SLOPE_5_WPGW_SS_0.01.bmp"));
  // The total stays at the 2 jobs counted at the start, even though the list is empty by now.
  EXPECT_EQ(observer_.progress.back(), std::make_pair(1, 2));
}

TEST_F(BatchRunTest, AddingDuringARunExtendsItWhileTheTotalStays) {
  jobs_.Append(testing::DefaultJob(SmallPicture("a.bmp")));
  const auto late = SmallPicture("late.bmp");
  observer_.on_line = [&](const std::string& line) {
    // The count check makes the hook act once. The added job logs "Loading image..." too, and
    // without the check each image would append another and the run would not end.
    if (line == "Loading image..." && jobs_.JobCount() == 1) jobs_.Append(testing::DefaultJob(late));
  };
  EXPECT_EQ(Run().outcome, BatchOutcome::Completed);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "late_FI_SLOPE_5_WPGW_SS_0.01.bmp"));
  // The total is fixed at the start, so the done count passes it and ends at 2 of 1; a progress
  // display has to accept that.
  EXPECT_EQ(observer_.progress, (std::vector<std::pair<int, int>>{{0, 1}, {1, 1}, {2, 1}}));
}

TEST_F(BatchRunTest, AFailureEndsTheRunAndKeepsEarlierResults) {
  jobs_.Append(testing::DefaultJob(SmallPicture("a.bmp")));
  jobs_.Append(testing::DefaultJob(dir_ / "missing.bmp"));
  jobs_.Append(testing::DefaultJob(SmallPicture("c.bmp")));
  const BatchResult result = Run();
  EXPECT_EQ(result.outcome, BatchOutcome::Failed);
  // The index is the job's place in the list, counted from 0, so 1 is the missing picture.
  EXPECT_EQ(result.failed_index, 1);
  EXPECT_NE(result.error.find((dir_ / "missing.bmp").string()), std::string::npos) << result.error;
  EXPECT_TRUE(std::filesystem::exists(dir_ / "a_FI_SLOPE_5_WPGW_SS_0.01.bmp"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "c_FI_SLOPE_5_WPGW_SS_0.01.bmp"));
  ASSERT_GE(observer_.lines.size(), 3u);
  // The log ends with the failed image's first two lines and the closing count. The reason is not
  // written between them; it travels in the result's error text.
  EXPECT_EQ(observer_.lines[observer_.lines.size() - 3], "Image: " + (dir_ / "missing.bmp").string());
  EXPECT_EQ(observer_.lines[observer_.lines.size() - 2].rfind("Started at ", 0), 0u);
  EXPECT_EQ(observer_.lines.back(), "Saved 1, skipped 0, failed 1, passed over 0.");
  // Only the first image advanced the progress: the failed one is not counted, and the third was
  // never begun.
  EXPECT_EQ(observer_.progress.back(), std::make_pair(1, 3));
}

TEST_F(BatchRunTest, JobsThatCannotBeProcessedAreRefusedNamingTheParameter) {
  struct Case { std::function<void(ImageJob&)> spoil; const char* words; };
  // Each case starts from a valid job and spoils one parameter; the last one must also switch to
  // sub-sampling for the factor to matter. NaN has its own case because it compares false with
  // everything, so a check such as Alfa < 0 would let it pass.
  const Case cases[] = {
      {[](ImageJob& j) { j.InverseSlope = 0; }, "slope"},
      {[](ImageJob& j) { j.InverseSlope = -0.5f; }, "slope"},
      {[](ImageJob& j) { j.Alfa = -1; }, "Alfa"},
      {[](ImageJob& j) { j.Alfa = std::numeric_limits<float>::quiet_NaN(); }, "Alfa"},
      {[](ImageJob& j) { j.SubsetMode = SubsetMode::Subsampled; j.SubFactor = 0; }, "sub-sampling factor"},
  };
  const auto source = SmallPicture("a.bmp");
  for (const Case& c : cases) {
    // A new table for each case, or the first bad job would stay at the head of the list and fail
    // again in place of the next.
    JobTable jobs;
    ImageJob job = testing::DefaultJob(source);
    c.spoil(job);
    jobs.Append(job);
    SystemClock clock;
    const BatchResult result = RunBatch(jobs, settings_, observer_, cancel_, clock);
    EXPECT_EQ(result.outcome, BatchOutcome::Failed) << c.words << " accepted";
    EXPECT_NE(result.error.find(c.words), std::string::npos) << result.error;
    // The message must name the picture as well as the parameter, so that the user can find the
    // job in a long list.
    EXPECT_NE(result.error.find(source.string()), std::string::npos) << result.error;
  }
}

// With 30 columns, the "10%" line falls on three finished columns, so the stop comes well inside
// the pass.
TEST_F(BatchRunTest, CancellingDuringThePassSavesNothing) {
  jobs_.Append(testing::DefaultJob(SmallPicture("a.bmp", 30, 30)));
  observer_.on_line = [this](const std::string& line) {
    if (line == "10%") cancel_.Cancel();
  };
  EXPECT_EQ(Run().outcome, BatchOutcome::Cancelled);
  // The one entry left is the source picture: neither a result nor a partial file may remain.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 1);
}

TEST_F(BatchRunTest, OnePixelPictureIsProcessed) {
  const auto source = dir_ / "dot.bmp";
  // The three channels differ from each other and from the expected 127, so a pixel copied through
  // unchanged would fail the check.
  testing::WriteFile(source, testing::HandMadeBmp24(1, 1, {{1, 2, 3}}));
  jobs_.Append(testing::DefaultJob(source));
  EXPECT_EQ(Run().outcome, BatchOutcome::Completed);
  // Appearance 0 everywhere; WP+GW maps it to the default gray 127.5, which rounds down.
  const auto saved = testing::DecodeBmp24(testing::ReadFile(dir_ / "dot_FI_SLOPE_5_WPGW_SS_0.01.bmp"));
  EXPECT_EQ(saved.pixels, (std::vector<testing::Bgr>{{127, 127, 127}}));
}

// The window's run keeps what the command line keeps: with "skip existing", a result of
// another photo of the same name in the output folder is a failure naming it, not a skip.
TEST_F(BatchRunTest, AResultOfAnotherSourceIsNeverSkippedAsThisOnes) {
  const auto first = dir_ / "d1" / "x.bmp";
  const auto second = dir_ / "d2" / "x.bmp";
  // Both files are called x.bmp but lie in different folders, and the seeds 1 and 2 give them
  // different content.
  for (const auto& [path, seed] : {std::pair{first, 1u}, std::pair{second, 2u}}) {
    std::filesystem::create_directories(path.parent_path());
    testing::WriteFile(path, testing::HandMadeBmp24(8, 6, testing::PhotoLikePixels(8, 6, seed)));
  }
  std::filesystem::create_directories(dir_ / "out");
  // With one output folder, both jobs arrive at the same result name. The first writes it; the
  // second finds it there with skip_existing set, and has to tell that it belongs to another
  // source.
  settings_.output_directory = (dir_ / "out").string();
  settings_.skip_existing = true;
  jobs_.Append(testing::DefaultJob(first));
  jobs_.Append(testing::DefaultJob(second));
  const BatchResult result = Run();
  EXPECT_EQ(result.outcome, BatchOutcome::Failed);
  EXPECT_EQ(result.failed_index, 1);
  // The error names both sources, so the user can see which two pictures clash.
  EXPECT_NE(result.error.find(first.string()), std::string::npos) << result.error;
  EXPECT_NE(result.error.find(second.string()), std::string::npos) << result.error;
}

// The window's log ends with the same count as the command line's.
TEST_F(BatchRunTest, TheLogEndsWithACountOfWhatTheRunDid) {
  jobs_.Append(testing::DefaultJob(SmallPicture("a.bmp")));
  jobs_.Append(testing::DefaultJob(SmallPicture("b.bmp")));
  EXPECT_EQ(Run().outcome, BatchOutcome::Completed);
  ASSERT_FALSE(observer_.lines.empty());
  EXPECT_EQ(observer_.lines.back(), "Saved 2, skipped 0, failed 0, passed over 0.");
}

// A stop that comes while a result is being written ends the writing and leaves no file;
// one that comes once the result is complete leaves it. Either way the run ends before
// the next image and says what became of the one in progress, which the window shows.
TEST_F(BatchRunTest, AStopWhileSavingLeavesNoResultAndAStopAfterItKeepsItAndSaysWhich) {
  const struct {
    const char* stop_at;  // the first log line that starts with this
    bool saved;
    const char* said;
  } cases[] = {{"Saving image ", false, "the image in progress was not saved"},
               {"Finished at ", true, "saved before the stop"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stop_at);
    // The list and the recorded lines belong to the fixture, so the first case's jobs and log
    // would otherwise mix with the second's.
    jobs_.Clear();
    observer_.lines.clear();
    CancellationToken cancel;  // one a case: a token stays cancelled
    const std::string a = SmallPicture("a.bmp");
    const std::string b = SmallPicture("b.bmp");
    // Removes what an earlier case may have saved, so that the checks on existing files speak of
    // this run alone.
    for (const char* name : {"a_FI_SLOPE_5_WPGW_SS_0.01.bmp", "b_FI_SLOPE_5_WPGW_SS_0.01.bmp"})
      std::filesystem::remove(dir_ / name);
    jobs_.Append(testing::DefaultJob(a));
    jobs_.Append(testing::DefaultJob(b));
    observer_.on_line = [&](const std::string& line) {
      if (line.starts_with(c.stop_at)) cancel.Cancel();
    };
    SteppingClock clock(std::chrono::system_clock::now(), std::chrono::seconds(1));
    const BatchResult result = RunBatch(jobs_, settings_, observer_, cancel, clock);
    // The outcome is Cancelled in both cases, even when the image was saved; only the stopped text
    // and the closing count tell them apart.
    EXPECT_EQ(result.outcome, BatchOutcome::Cancelled);
    EXPECT_EQ(std::filesystem::exists(dir_ / "a_FI_SLOPE_5_WPGW_SS_0.01.bmp"), c.saved);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "b_FI_SLOPE_5_WPGW_SS_0.01.bmp"));
    EXPECT_NE(result.stopped.find(c.said), std::string::npos) << result.stopped;
    EXPECT_EQ(observer_.lines.back(), std::string("Saved ") + (c.saved ? "1" : "0") +
                                          ", skipped 0, failed 0, passed over 0.");
    std::size_t files = 0;
    // Counts the entries whose names do not begin with a dot: the two sources, and a third when
    // the result was kept.
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
      files += entry.path().filename().string()[0] != '.';
    EXPECT_EQ(files, c.saved ? 3u : 2u) << "the sources, the result when saved, and no temporary file";
  }
}

// What a job reports as its peak is its own, and reading it leaves the process's peak,
// which `time -v`, the shell and batch accounting read, as it was.
TEST_F(BatchRunTest, AJobsPeakIsItsOwnAndTheProcessPeakStays) {
  {
    // A peak well above what the job needs, given back before it starts.
    std::vector<char> spike(256u << 20);
    // Writing to the whole block makes its pages resident, which is what raises the peak;
    // reserving the memory alone need not do so.
    std::fill(spike.begin(), spike.end(), 1);
    // Reading a value back gives the writes a visible use, so the optimiser cannot drop them along
    // with the block.
    EXPECT_EQ(spike[spike.size() / 2], 1);
  }
  // Read after the block is freed: a peak does not fall when memory is given back, so it still
  // includes the 256 MiB.
  const std::optional<std::size_t> process_peak = PeakResidentBytes();
  if (!process_peak) GTEST_SKIP() << "the system tells no peak";
  ASSERT_GE(*process_peak, std::size_t{256} << 20);
  SystemClock clock;
  JobRunner runner(settings_, observer_, cancel_, clock);
  const JobOutcome outcome = runner.Run(0, testing::DefaultJob(SmallPicture("a.bmp", 64, 48)));
  ASSERT_EQ(outcome.status, JobStatus::Saved) << outcome.message;
  ASSERT_TRUE(outcome.peak_bytes.has_value());
  EXPECT_GT(*outcome.peak_bytes, 0u);
  // A 64 x 48 picture needs far less than the spike, so a figure as large as the process's peak
  // would mean that the job had reported memory used before it began.
  EXPECT_LT(*outcome.peak_bytes, *process_peak) << "the job reported the process's peak";
  const std::optional<std::size_t> after = PeakResidentBytes();
  ASSERT_TRUE(after.has_value());
  // The process's peak may grow during the job but must not shrink, as it would if measuring the
  // job had reset it for other readers.
  EXPECT_GE(*after, *process_peak) << "the job's measure lowered the process's peak";
}

}  // namespace
}  // namespace orvex
