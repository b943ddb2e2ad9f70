#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/job_runner.h"
#include "engine/job_source.h"
#include "engine/job_table.h"
#include "support/cancellation.h"

namespace orvex {

// A run's observer, told besides how each job ended: the command line writes its report
// line and shows a failure there.
class RunObserver : public BatchObserver {
 public:
  virtual void JobEnded(const SourcedJob& /*item*/, const JobOutcome& /*outcome*/) {}
};

struct RunOptions {
  bool keep_going = false;  // a failed image does not end the run
  int total = -1;  // the jobs the source will give, for the progress; -1 when not known
  // Where the source can look ahead: the next job's picture is decoded while the current
  // one is computed, and a result is saved while the next job is computed, as the memory
  // allows (JobRunner::DecodeNextAhead, JobRunner::Start). The observer is told the same,
  // one job after another.
  bool overlap = false;
};

struct RunTally {
  std::int64_t saved = 0;
  std::int64_t skipped = 0;  // their results existed
  std::int64_t failed = 0;
  // Named, but no job: not a picture, or the result of a source the run processes too.
  std::int64_t passed_over = 0;
  bool ended_by_failure = false;  // without keep_going, the first failure ended the run
  bool cancelled = false;  // the run was stopped before its end
  // Stopped inside an image, which was not saved; when false, the stop came after the
  // image in progress was saved (or between images), and the run ended before the next.
  bool image_stopped = false;
  std::optional<JobStatus> last_ended;  // how the last job that ended ended
  std::string failure;  // the first failure's message: which file, and what went wrong
  int failed_row = -1;  // its row
};

// The one run loop of both programs: takes the source's jobs one after another through
// `runner`, tells `observer` the start, the progress (items with a position, of
// `options.total`), what is passed over (a result whose source the run processes too,
// with a line in the log) and how each job ended. A failed image ends the run unless
// `options.keep_going`; a cancellation ends it inside the image in progress, which is not
// saved. Overlapped (`options.overlap`), the observer hears the same in the same order:
// a job's events wait while the one before is saved, and a job begun behind one that
// ends the run is dropped unheard. Nothing escapes as an exception but what the observer
// throws.
RunTally RunJobs(JobSource& source, JobRunner& runner, RunObserver& observer, const RunOptions& options,
                 const CancellationToken& cancel);

// The line that ends a run's log in both programs: "Saved 3, skipped 1, failed 0, passed
// over 2."
std::string RunCountLine(const RunTally& tally);

// The line after the count of a run that saved several images: how many, in how long (a
// duration in `time_pattern`, as the log's computation times), and how many that makes an
// hour: "20 images saved in 00:00:31: 2323 images per hour." Empty for fewer than two.
std::string RunRateLine(std::int64_t saved, std::chrono::duration<double> elapsed, std::string_view time_pattern);

// What a stopped run says of the image in progress: not saved, or saved before the stop
// took effect.
std::string StoppedImageText(const RunTally& tally);

enum class BatchOutcome { Completed, Cancelled, Failed };

struct BatchResult {
  BatchOutcome outcome = BatchOutcome::Completed;
  std::string error;  // Failed: which file, and what went wrong
  int failed_index = -1;  // Failed: the row of the job that failed
  std::string stopped;  // Cancelled: what became of the image in progress (StoppedImageText)
};

// The window's run: the jobs of `jobs` in order (JobTableSource), each result saved
// beside its source or in the settings' output directory. A failure of any kind ends the
// run as Failed with a message naming the file and the cause: earlier results stay saved
// and no partial result file is left. A cancelled run stops inside the current image and
// saves nothing for it.
BatchResult RunBatch(const JobTable& jobs, const BatchSettings& settings, BatchObserver& observer,
                     const CancellationToken& cancel, const Clock& clock);

// The final message, with its line break.
inline constexpr const char* kDoneMessage =
    "Done.\nResult images are in the same directories of original ones.";

}  // namespace orvex
