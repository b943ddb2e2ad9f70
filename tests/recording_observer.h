/*
 * Records what a batch run reports, one list per kind of callback, so that a test can compare the
 * lists with what it expects. Each list keeps the order of its own calls; the order between two
 * lists is not recorded.
 */
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/batch_run.h"

namespace orvex::testing {

// Keeps the batch run's log, progress and images; `on_line` lets a test act at a chosen line.
class RecordingObserver final : public RunObserver {
 public:
  void LogMessage(std::string_view line) override {
    lines.emplace_back(line);
    // The line is stored before the hook runs, so the hook finds it at the end of `lines`. An
    // unset hook is skipped, since calling an empty std::function throws.
    if (on_line) on_line(lines.back());
  }
  void ProgressChanged(int finished, int total) override { progress.emplace_back(finished, total); }
  void ImageStarted(int index, const std::string& source_path) override {
    started.emplace_back(index, source_path);
  }
  void ImageProgress(int index, int percent) override {
    image_progress.emplace_back(index, percent);
  }
  void ImageSaved(const SavedImage& image) override { saved.push_back(image); }
  void ImageFinished(int index, std::chrono::seconds computation_time) override {
    finished.emplace_back(index, computation_time);
  }
  // Of the outcome only the status is kept, paired with the job's file name.
  void JobEnded(const SourcedJob& item, const JobOutcome& outcome) override {
    ended.emplace_back(item.job.FileName, outcome.status);
  }

  std::vector<std::string> lines;
  std::vector<std::pair<int, int>> progress;
  std::vector<std::pair<int, std::string>> started;
  std::vector<std::pair<int, int>> image_progress;
  std::vector<SavedImage> saved;
  std::vector<std::pair<int, std::chrono::seconds>> finished;
  std::vector<std::pair<std::string, JobStatus>> ended;
  std::function<void(const std::string&)> on_line;
};

}  // namespace orvex::testing
