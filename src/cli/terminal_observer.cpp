#include "cli/terminal_observer.h"

#include <ostream>

namespace orvex::cli {

void TerminalObserver::LogMessage(std::string_view line) {
  if (quiet_) return;
  out_ << line << std::endl;  // flushed: a long pass shows its progress as it goes
}

}  // namespace orvex::cli
