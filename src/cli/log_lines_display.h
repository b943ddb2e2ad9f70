#pragma once

#include <iosfwd>

#include "cli/run_display.h"

namespace orvex::cli {

// Prints the log of the run line by line, as the window's memo shows it: for a pipe, a
// file, and whoever reads the run afterwards. Quiet, it prints the failures only.
class LogLinesDisplay final : public RunDisplay {
 public:
  LogLinesDisplay(std::ostream& log, std::ostream& errors, bool quiet) : log_(log), errors_(errors), quiet_(quiet) {}
  void LogMessage(std::string_view line) override;
  void ProgressChanged(int, int) override {}
  void ShowFailure(const std::string& message) override;
  void ShowEnd(const std::string& lines) override;

 private:
  std::ostream& log_;
  std::ostream& errors_;
  bool quiet_;
};

}  // namespace orvex::cli
