#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/batch_run.h"

namespace orvex::testing {

// Keeps the batch run's log, progress and images; `on_line` lets a test act at a chosen line.
class RecordingObserver final : public BatchObserver {
 public:
  void LogMessage(std::string_view line) override {
    lines.emplace_back(line);
    if (on_line) on_line(lines.back());
  }
  void ProgressChanged(int finished, int total) override { progress.emplace_back(finished, total); }
  void ImageStarted(int index, const std::string& source_path) override {
    started.emplace_back(index, source_path);
  }
  void ImageSaved(const SavedImage& image) override { saved.push_back(image); }

  std::vector<std::string> lines;
  std::vector<std::pair<int, int>> progress;
  std::vector<std::pair<int, std::string>> started;
  std::vector<SavedImage> saved;
  std::function<void(const std::string&)> on_line;
};

}  // namespace orvex::testing
