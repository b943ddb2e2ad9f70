#pragma once

#include <cstdint>
#include <optional>

#include "cli/command_line.h"
#include "cli/job_report.h"
#include "cli/job_stream.h"
#include "cli/run_display.h"
#include "engine/batch_run.h"
#include "support/cancellation.h"

namespace orvex::cli {

struct StreamRunOptions {
  bool keep_going = false;  // a failed image does not end the run
  std::optional<Shard> shard;  // as the report names it
  int total = -1;  // the jobs the stream will give, for the display; -1 when not known
};

struct StreamRunTally {
  std::int64_t saved = 0;
  std::int64_t skipped = 0;  // their results existed
  std::int64_t failed = 0;
  bool ended_by_failure = false;  // without keep_going, the first failure ended the run
  bool stopped = false;  // cancelled: the image in progress was not saved
};

// Runs the stream's jobs one after another through `runner`, showing them on `display`
// and writing each job's line to `report` (when given) as it ends. A failed image is shown
// as a failure; it ends the run unless `options.keep_going`. A cancellation (the one
// `runner` looks at) ends the run after the image in progress, which is reported as
// cancelled. Throws orvex::Error when the report cannot be written.
StreamRunTally RunStream(JobStream& stream, JobRunner& runner, RunDisplay& display, JobReportFile* report,
                         const StreamRunOptions& options, const CancellationToken& cancel);

}  // namespace orvex::cli
