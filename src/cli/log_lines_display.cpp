#include "cli/log_lines_display.h"

#include <ostream>

namespace orvex::cli {

void LogLinesDisplay::LogMessage(std::string_view line) {
  if (quiet_) return;
  log_ << line << std::endl;  // flushed: a long pass shows its progress as it goes
}

void LogLinesDisplay::ShowFailure(const std::string& message) {
  log_.flush();
  errors_ << "orvex-cli: " << message << std::endl;
}

}  // namespace orvex::cli
