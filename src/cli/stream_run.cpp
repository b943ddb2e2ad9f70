/*
 * Takes items from a stream until it runs out, the run is cancelled, or a failure ends it. An item
 * that arrives as a failure gets an outcome made here and then shares the path of jobs that ran:
 * report first, tally and display after. The report line comes before the switch because some of
 * its cases return, and the item that ends the run needs its line too.
 */
#include "cli/stream_run.h"

#include <limits>

namespace orvex::cli {

StreamRunTally RunStream(JobStream& stream, JobRunner& runner, RunDisplay& display, JobReportFile* report,
                         const StreamRunOptions& options, const CancellationToken& cancel) {
  StreamRunTally tally;
  display.LogMessage("Starting computation...");
  int finished = 0;
  display.ProgressChanged(finished, options.total);
  // Rows as the observer counts them; a list longer than an int can count shares the last.
  int row = 0;

  while (!cancel.IsCancelled()) {
    std::optional<StreamItem> item = stream.Next();
    // Returning with both end flags false is how the caller knows that the stream ran out.
    if (!item) return tally;
    if (item->kind == StreamItem::Kind::PassedOver) {
      display.LogMessage(item->message);
      // A folder's file that is no picture had its place in the count.
      if (item->position >= 0) display.ProgressChanged(++finished, options.total);
      continue;
    }
    JobOutcome outcome;
    if (item->kind == StreamItem::Kind::Failure) {
      outcome.status = JobStatus::Failed;
      outcome.message = item->message;
    } else {
      outcome = runner.Run(row, item->job);
      if (row < std::numeric_limits<int>::max()) ++row;
    }
    if (report) report->Write({item->position, item->job, outcome, options.shard});
    switch (outcome.status) {
      case JobStatus::Saved:
        ++tally.saved;
        break;
      case JobStatus::Skipped:
        ++tally.skipped;
        break;
      case JobStatus::Cancelled:
        tally.stopped = true;
        return tally;
      case JobStatus::Failed:
        ++tally.failed;
        display.LogMessage("Failed: " + outcome.message);
        display.ShowFailure(outcome.message);
        if (!options.keep_going) {
          tally.ended_by_failure = true;
          return tally;
        }
        break;
    }
    // With keep_going a failed job advances the progress as well; the item that ends a run does
    // not.
    display.ProgressChanged(++finished, options.total);
  }
  // Reached only when the token was cancelled between items.
  tally.stopped = true;
  return tally;
}

}  // namespace orvex::cli
