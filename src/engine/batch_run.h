#pragma once

#include <chrono>
#include <string>

#include "appearance/visual_appearance.h"
#include "engine/job_table.h"
#include "planes/picture.h"
#include "support/cancellation.h"
#include "support/log_sink.h"

namespace orvex {

// What the front end decides from the user's locale and choices.
struct BatchSettings {
  std::string decimal_separator = ".";  // in result names
  std::string time_pattern = "HH:mm:ss";  // the locale's long time format, Qt notation
  AppearanceEngine engine = AppearanceEngine::Auto;
  int threads = 0;  // 0: every core
};

// The log, and the progress bar: images finished of the job count at the start.
class BatchObserver : public LogSink {
 public:
  virtual void ProgressChanged(int finished, int total) = 0;
};

class Clock {
 public:
  struct Reading {
    std::chrono::system_clock::time_point wall;  // shown as a time of day
    std::chrono::steady_clock::time_point steady;  // measures the computation time
  };
  virtual ~Clock() = default;
  virtual Reading Now() const = 0;
};

class SystemClock final : public Clock {
 public:
  Reading Now() const override {
    return {std::chrono::system_clock::now(), std::chrono::steady_clock::now()};
  }
};

// What a run leaves behind for the window: the last image's paths, its source picture
// and its result picture.
struct BatchRunState {
  std::string SourcePath;
  std::string BasePath;
  std::string ResultPath;
  Picture sorgente;
  Picture destinazione;
};

enum class BatchOutcome { Completed, Cancelled };

// Processes the jobs of `jobs` in order, re-reading the job count before every image so
// that clearing the list ends the run after the current image and appending extends it.
// Each result is saved beside its source. A failure throws orvex::Error: the run ends
// there, earlier results stay saved and no partial result file is left. A cancelled run
// stops inside the current image and saves nothing for it.
BatchOutcome RunBatch(const JobTable& jobs, const BatchSettings& settings, BatchObserver& observer,
                      const CancellationToken& cancel, const Clock& clock, BatchRunState& state);

// The final message, with its line break.
inline constexpr const char* kDoneMessage =
    "Done.\nResult images are in the same directories of original ones.";

}  // namespace orvex
