#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/log_sink.h"

namespace orvex::testing {

// Keeps every line, so that tests can compare whole logs.
class RecordingLog final : public LogSink {
 public:
  void LogMessage(std::string_view line) override { lines.emplace_back(line); }
  std::vector<std::string> lines;
};

}  // namespace orvex::testing
