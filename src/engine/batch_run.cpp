#include "engine/batch_run.h"

#include <limits>
#include <optional>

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

}  // namespace

RunTally RunJobs(JobSource& source, JobRunner& runner, RunObserver& observer, const RunOptions& options,
                 const CancellationToken& cancel) {
  RunTally tally;
  observer.LogMessage("Starting computation...");
  int finished = 0;
  observer.ProgressChanged(finished, options.total);
  const auto advance = [&](const SourcedJob& item) {
    if (item.position >= 0 && finished < std::numeric_limits<int>::max())
      observer.ProgressChanged(++finished, options.total);
  };

  while (!cancel.IsCancelled()) {
    std::optional<SourcedJob> item = source.Next();
    if (!item) break;  // the source ends early when the run is cancelled as it waits
    if (item->kind == SourcedJob::Kind::Job && item->named_with) {
      if (const std::optional<std::string> source_of_result = item->named_with->SourceOf(item->job.FileName)) {
        item->kind = SourcedJob::Kind::PassedOver;
        item->message = ResultWithItsSourceMessage(item->job.FileName, *source_of_result);
      }
    }
    if (item->kind == SourcedJob::Kind::PassedOver) {
      observer.LogMessage(item->message);
      if (item->position >= 0) ++tally.passed_over;
      advance(*item);
      continue;
    }
    JobOutcome outcome;
    if (item->kind == SourcedJob::Kind::Failure) {
      outcome.status = JobStatus::Failed;
      outcome.message = item->message;
    } else {
      outcome = runner.Run(item->row, item->job, std::nullopt, item->sheet.get());
    }
    observer.JobEnded(*item, outcome);
    tally.last_ended = outcome.status;
    switch (outcome.status) {
      case JobStatus::Saved:
        ++tally.saved;
        break;
      case JobStatus::Skipped:
        ++tally.skipped;
        break;
      case JobStatus::Cancelled:
        tally.cancelled = true;
        tally.image_stopped = true;
        return tally;
      case JobStatus::Failed:
        if (tally.failed++ == 0) {
          tally.failure = outcome.message;
          tally.failed_row = item->row;
        }
        if (!options.keep_going) {
          tally.ended_by_failure = true;
          return tally;
        }
        break;
    }
    advance(*item);
  }
  tally.cancelled = cancel.IsCancelled();
  return tally;
}

std::string RunCountLine(const RunTally& tally) {
  return "Saved " + std::to_string(tally.saved) + ", skipped " + std::to_string(tally.skipped) + ", failed " +
         std::to_string(tally.failed) + ", passed over " + std::to_string(tally.passed_over) + ".";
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
