/*
 * Writes each ended job to the report first, then tells the display of a failure, as log line and
 * message.
 */
#include "cli/run_observer.h"

namespace orvex::cli {

void CommandLineObserver::JobEnded(const SourcedJob& item, const JobOutcome& outcome) {
  if (report_) report_->Write({item.position, item.job, outcome, shard_});
  if (outcome.status == JobStatus::Failed) {
    display_.LogMessage("Failed: " + outcome.message);
    display_.ShowFailure(outcome.message);
  }
}

}  // namespace orvex::cli
