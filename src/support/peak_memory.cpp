#include "support/peak_memory.h"

#include <fstream>
#include <sstream>
#include <string>

namespace orvex {

std::optional<std::size_t> PeakResidentBytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) != 0) continue;
    std::istringstream fields(line.substr(6));
    std::size_t kilobytes = 0;
    if (fields >> kilobytes) return kilobytes * 1024;
  }
  return std::nullopt;
}

void ResetPeakResidentBytes() {
  // Linux 4.0 and later: "5" resets the high-water mark of the resident set.
  std::ofstream("/proc/self/clear_refs") << "5";
}

}  // namespace orvex
