#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/batch_run.h"

namespace orvex::testing {

// Keeps the batch run's log and progress; `on_line` lets a test act at a chosen line.
class RecordingObserver final : public BatchObserver {
 public:
  void LogMessage(std::string_view line) override {
    lines.emplace_back(line);
    if (on_line) on_line(lines.back());
  }
  void ProgressChanged(int finished, int total) override { progress.emplace_back(finished, total); }

  std::vector<std::string> lines;
  std::vector<std::pair<int, int>> progress;
  std::function<void(const std::string&)> on_line;
};

}  // namespace orvex::testing
