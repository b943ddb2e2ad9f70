#include "cli/log_lines_display.h"

#include <ostream>

#include "cli/terminal_text.h"

namespace orvex::cli {

void LogLinesDisplay::LogMessage(std::string_view line) {
  if (quiet_) return;
  log_ << TerminalText(line) << std::endl;  // flushed: a long pass shows its progress as it goes
}

void LogLinesDisplay::ShowFailure(const std::string& message) {
  log_.flush();
  errors_ << "orvex-cli: " << TerminalText(message) << std::endl;
}

void LogLinesDisplay::ShowEnd(const std::string& lines) {
  if (quiet_) return;
  log_ << TerminalLines(lines) << std::endl;
}

}  // namespace orvex::cli
