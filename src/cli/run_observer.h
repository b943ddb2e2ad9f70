#pragma once

#include <optional>

#include "cli/command_line.h"
#include "cli/job_report.h"
#include "cli/run_display.h"
#include "engine/batch_run.h"

namespace orvex::cli {

// What a command-line run shows and writes of the shared run loop: everything on the
// display, each job's line in the report (when one is asked for) as it ends, and a failed
// image as a "Failed:" line and on standard error. Throws orvex::Error when the report
// cannot be written.
class CommandLineObserver final : public RunObserver {
 public:
  CommandLineObserver(RunDisplay& display, JobReportFile* report, std::optional<Shard> shard)
      : display_(display), report_(report), shard_(shard) {}

  void LogMessage(std::string_view line) override { display_.LogMessage(line); }
  void ProgressChanged(int finished, int total) override { display_.ProgressChanged(finished, total); }
  void ImageStarted(int index, const std::string& source_path) override { display_.ImageStarted(index, source_path); }
  void ImageProgress(int index, int percent) override { display_.ImageProgress(index, percent); }
  void ImageSaved(const SavedImage& image) override { display_.ImageSaved(image); }
  void ImageFinished(int index, std::chrono::seconds time) override { display_.ImageFinished(index, time); }
  void JobEnded(const SourcedJob& item, const JobOutcome& outcome) override;

 private:
  RunDisplay& display_;
  JobReportFile* report_;
  std::optional<Shard> shard_;  // as the report names it
};

}  // namespace orvex::cli
