#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/image_job.h"
#include "engine/job_parameters.h"
#include "engine/job_table.h"
#include "engine/result_path.h"

namespace orvex {

// What a run meets next among the jobs it was given.
struct SourcedJob {
  enum class Kind {
    Job,         // a picture to process
    PassedOver,  // a name that is no job (`message` says why); the run only logs it
    Failure,     // a name that cannot be a job (`message` says why): a failed image to the run
  };
  Kind kind = Kind::Job;
  ImageJob job;  // FileName: the picture, or the name the message is about
  std::string message;
  // Its place in the whole list, from 0: it counts in the run's progress. -1 for a line
  // of the log that is about no single name.
  std::int64_t position = -1;
  // How the run's observer names the job (the window's row).
  int row = 0;
  // The names it was given together with: when it names a result of this program whose
  // source is among them, the run passes it over (SourcesNamedTogether).
  const SourcesNamedTogether* named_with = nullptr;
  // The settings a contact sheet of the picture tries, in the sheet's order; none: the
  // job saves what the run's settings say (JobRunner::Run).
  std::shared_ptr<const std::vector<JobParameters>> sheet{};
};

// The jobs of a run, one at a time, in order: the window's table, the command line's
// names, folders and lists.
class JobSource {
 public:
  virtual ~JobSource() = default;
  // The next job, or nothing when the source is done.
  virtual std::optional<SourcedJob> Next() = 0;
  // Whether the run may take the next job while the current one is in progress, which is
  // then taken a little earlier than its turn: a source whose next job waits for someone
  // (a list on a pipe, whose writer may wait for the current result) says no.
  virtual bool CanLookAhead() const { return false; }
};

// The window's table as a run reads it: the count is read again before every image, so
// that clearing the list ends the run after the current image and adding extends it; so
// the run never looks ahead in it.
class JobTableSource final : public JobSource {
 public:
  explicit JobTableSource(const JobTable& jobs) : jobs_(jobs) {}
  std::optional<SourcedJob> Next() override;

 private:
  const JobTable& jobs_;
  int next_row_ = 0;
  std::optional<SourcesNamedTogether> named_with_;
};

}  // namespace orvex
