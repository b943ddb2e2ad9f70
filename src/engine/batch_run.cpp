#include "engine/batch_run.h"

#include <cmath>
#include <deque>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

#include "engine/in_order_events.h"
#include "engine/time_text.h"

namespace orvex {
namespace {

// The window's observer, which needs nothing but the batch's own reports.
class WindowRunObserver final : public RunObserver {
 public:
  explicit WindowRunObserver(BatchObserver& window) : window_(window) {}
  void LogMessage(std::string_view line) override { window_.LogMessage(line); }
  void ProgressChanged(int finished, int total) override { window_.ProgressChanged(finished, total); }
  void ImageStarted(int index, const std::string& source_path) override { window_.ImageStarted(index, source_path); }
  void ImageProgress(int index, int percent) override { window_.ImageProgress(index, percent); }
  void ImageSaved(const SavedImage& image) override { window_.ImageSaved(image); }
  void ImageFinished(int index, std::chrono::seconds time) override { window_.ImageFinished(index, time); }

 private:
  BatchObserver& window_;
};

// A name given together with its source is that source's result: passed over.
void PassOverResultOfItsSource(SourcedJob& item) {
  if (item.kind != SourcedJob::Kind::Job || !item.named_with) return;
  if (const std::optional<std::string> source_of_result = item.named_with->SourceOf(item.job.FileName)) {
    item.kind = SourcedJob::Kind::PassedOver;
    item.message = ResultWithItsSourceMessage(item.job.FileName, *source_of_result);
  }
}

// RunJobs. Overlapped, one job is being saved while the next is made, and the picture of
// the one after may be decoding: the saving job is ended (End, its events told) before
// anything the next has told reaches the observer, at the latest when the next is made;
// and when it ends the run, the next is abandoned and never told.
class RunLoop final : public JobOverlap {
 public:
  RunLoop(JobSource& source, JobRunner& runner, RunObserver& observer, const RunOptions& options,
          const CancellationToken& cancel)
      : source_(source), runner_(runner), observer_(observer), options_(options), cancel_(cancel),
        overlap_(options.overlap && source.CanLookAhead()), events_(observer, [this] { EndSavingIf(false); }) {}

  RunTally Run();

  void EndSaving() override { EndSavingIf(true); }
  void MakingBegins() override;

 private:
  struct Saving {
    SourcedJob item;
    std::unique_ptr<JobRunner::SavingJob> job;
  };

  std::optional<SourcedJob> Next();
  // Ends the job being saved, when there is one and (unless `wait`) its saving is over.
  void EndSavingIf(bool wait);
  // Tells how a job ended and counts it; a cancelled job, or a failed one without
  // keep_going, ends the run.
  void Tell(const SourcedJob& item, const JobOutcome& outcome);
  void Advance(const SourcedJob& item);
  // The run ends with the last job told: the one in progress is abandoned.
  void EndRun(std::exception_ptr thrown = nullptr);

  JobSource& source_;
  JobRunner& runner_;
  RunObserver& observer_;
  const RunOptions& options_;
  const CancellationToken& cancel_;
  const bool overlap_;
  InOrderEvents events_;
  RunTally tally_;
  int finished_ = 0;
  std::deque<SourcedJob> ahead_;  // taken from the source before their turn, a job last
  bool source_done_ = false;
  std::optional<Saving> saving_;
  CancellationToken* making_ = nullptr;  // the job in progress
  bool ended_ = false;
  std::exception_ptr thrown_;  // what the observer threw while a job was in progress
};

RunTally RunLoop::Run() {
  observer_.LogMessage("Starting computation...");
  observer_.ProgressChanged(finished_, options_.total);
  while (!ended_ && !cancel_.IsCancelled()) {
    std::optional<SourcedJob> item = Next();
    if (!item) break;  // the source ends early when the run is cancelled as it waits
    PassOverResultOfItsSource(*item);
    if (item->kind != SourcedJob::Kind::Job) {
      // After the job before, which may end the run.
      EndSavingIf(true);
      if (ended_) break;
      if (item->kind == SourcedJob::Kind::PassedOver) {
        observer_.LogMessage(item->message);
        if (item->position >= 0) ++tally_.passed_over;
        Advance(*item);
      } else {
        JobOutcome failure;
        failure.status = JobStatus::Failed;
        failure.message = item->message;
        Tell(*item, failure);
      }
      continue;
    }
    CancellationToken job_cancel(&cancel_);
    making_ = &job_cancel;
    if (saving_) events_.Hold();
    auto started = runner_.Start(item->row, item->job, std::nullopt, item->sheet.get(), events_, job_cancel,
                                 overlap_ ? this : nullptr);
    making_ = nullptr;
    if (ended_) break;  // abandoned
    if (auto* saving = std::get_if<std::unique_ptr<JobRunner::SavingJob>>(&started)) {
      saving_ = Saving{std::move(*item), std::move(*saving)};
      if (!overlap_) EndSavingIf(true);
    } else {
      EndSavingIf(true);
      if (ended_) break;
      Tell(*item, std::get<JobOutcome>(started));
    }
  }
  EndSavingIf(true);
  if (thrown_) std::rethrow_exception(thrown_);
  if (!tally_.ended_by_failure && !tally_.cancelled) tally_.cancelled = cancel_.IsCancelled();
  return tally_;
}

std::optional<SourcedJob> RunLoop::Next() {
  if (!ahead_.empty()) {
    SourcedJob item = std::move(ahead_.front());
    ahead_.pop_front();
    return item;
  }
  if (source_done_) return std::nullopt;
  return source_.Next();
}

void RunLoop::MakingBegins() {
  if (!overlap_ || !ahead_.empty() || source_done_) return;
  // Up to the next job: the names passed over before it (a photo's sidecar files in its
  // folder) wait their turn, but must not keep its picture from being decoded ahead.
  constexpr std::size_t kMostAhead = 64;
  try {
    while (ahead_.size() < kMostAhead) {
      std::optional<SourcedJob> item = source_.Next();
      if (!item) {
        source_done_ = true;
        return;
      }
      PassOverResultOfItsSource(*item);
      ahead_.push_back(std::move(*item));
      const SourcedJob& next = ahead_.back();
      if (next.kind == SourcedJob::Kind::Job) {
        runner_.DecodeNextAhead(next.job, next.sheet.get());
        return;
      }
    }
  } catch (...) {
    EndRun(std::current_exception());
  }
}

void RunLoop::EndSavingIf(bool wait) {
  if (!saving_ || (!wait && !JobRunner::Saved(*saving_->job))) return;
  try {
    Saving done = std::move(*saving_);
    saving_.reset();
    // Straight to the observer: before anything the job in progress has told.
    Tell(done.item, runner_.End(std::move(done.job), observer_));
    // A stop that came once the result was saved ends the run here, as it did before the
    // next job began when jobs did not overlap.
    if (cancel_.IsCancelled()) ended_ = true;
    if (!ended_) events_.Release();
  } catch (...) {
    EndRun(std::current_exception());
  }
  if (ended_) EndRun();
}

void RunLoop::EndRun(std::exception_ptr thrown) {
  if (thrown && !thrown_) thrown_ = thrown;
  ended_ = true;
  events_.Drop();
  if (making_) making_->Cancel();
}

void RunLoop::Tell(const SourcedJob& item, const JobOutcome& outcome) {
  observer_.JobEnded(item, outcome);
  tally_.last_ended = outcome.status;
  switch (outcome.status) {
    case JobStatus::Saved:
      ++tally_.saved;
      break;
    case JobStatus::Skipped:
      ++tally_.skipped;
      break;
    case JobStatus::Cancelled:
      tally_.cancelled = true;
      tally_.image_stopped = true;
      ended_ = true;
      return;
    case JobStatus::Failed:
      if (tally_.failed++ == 0) {
        tally_.failure = outcome.message;
        tally_.failed_row = item.row;
      }
      if (!options_.keep_going) {
        tally_.ended_by_failure = true;
        ended_ = true;
        return;
      }
      break;
  }
  Advance(item);
}

void RunLoop::Advance(const SourcedJob& item) {
  if (item.position >= 0 && finished_ < std::numeric_limits<int>::max())
    observer_.ProgressChanged(++finished_, options_.total);
}

}  // namespace

RunTally RunJobs(JobSource& source, JobRunner& runner, RunObserver& observer, const RunOptions& options,
                 const CancellationToken& cancel) {
  return RunLoop(source, runner, observer, options, cancel).Run();
}

std::string RunCountLine(const RunTally& tally) {
  return "Saved " + std::to_string(tally.saved) + ", skipped " + std::to_string(tally.skipped) + ", failed " +
         std::to_string(tally.failed) + ", passed over " + std::to_string(tally.passed_over) + ".";
}

std::string RunRateLine(std::int64_t saved, std::chrono::duration<double> elapsed, std::string_view time_pattern) {
  if (saved < 2 || elapsed.count() <= 0) return {};
  const double per_hour = static_cast<double>(saved) / elapsed.count() * 3600.0;
  const auto whole_seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed + std::chrono::milliseconds(500));
  return std::to_string(saved) + " images saved in " + FormatDuration(whole_seconds, time_pattern) + ": " +
         std::to_string(std::llround(per_hour)) + " images per hour.";
}

std::string StoppedImageText(const RunTally& tally) {
  if (tally.image_stopped) return "the image in progress was not saved";
  if (tally.last_ended == JobStatus::Saved)
    return "the image in progress was saved before the stop took effect, the images after it were not begun";
  return "no image was in progress, the images after the last one reported were not begun";
}

BatchResult RunBatch(const JobTable& jobs, const BatchSettings& settings, BatchObserver& observer,
                     const CancellationToken& cancel, const Clock& clock) {
  JobTableSource source(jobs);
  WindowRunObserver run_observer(observer);
  JobRunner runner(settings, run_observer, cancel, clock);
  const RunTally tally = RunJobs(source, runner, run_observer, {false, jobs.JobCount()}, cancel);
  run_observer.LogMessage(RunCountLine(tally));
  if (tally.ended_by_failure) return {BatchOutcome::Failed, tally.failure, tally.failed_row, {}};
  if (tally.cancelled) return {BatchOutcome::Cancelled, {}, -1, StoppedImageText(tally)};
  return {BatchOutcome::Completed, {}, -1, {}};
}

}  // namespace orvex
