#pragma once

#include <string_view>

namespace orvex {

// Where the batch run and the comparison pass write their log lines, one line per call.
// The window appends to its memo; the terminal prints to standard output.
class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void LogMessage(std::string_view line) = 0;
};

// Discards every line; for callers that only want the numbers.
class NullLogSink final : public LogSink {
 public:
  void LogMessage(std::string_view) override {}
};

}  // namespace orvex
