#pragma once

#include <iosfwd>

#include "engine/batch_run.h"

namespace orvex::cli {

// Prints the log of the batch run line by line, as the window's memo shows it.
class TerminalObserver final : public BatchObserver {
 public:
  TerminalObserver(std::ostream& out, bool quiet) : out_(out), quiet_(quiet) {}
  void LogMessage(std::string_view line) override;
  void ProgressChanged(int, int) override {}

 private:
  std::ostream& out_;
  bool quiet_;
};

}  // namespace orvex::cli
