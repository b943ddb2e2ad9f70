#pragma once

#include <string>

#include "engine/batch_run.h"

namespace orvex::cli {

// How a command-line run shows what it does: the batch run's log and progress, and the
// two things every display says whatever else it leaves out.
class RunDisplay : public BatchObserver {
 public:
  // A job that failed, on standard error (its message names the file and the cause).
  virtual void ShowFailure(const std::string& message) = 0;
  // The closing lines of the run.
  virtual void ShowEnd(const std::string& lines) = 0;
  // The run ended by a failure, which said all there is to say: nothing is left half-drawn.
  virtual void ShowStop() {}
};

}  // namespace orvex::cli
