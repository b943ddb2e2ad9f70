#include "support/peak_memory.h"

#include <fstream>

#include "support/process_limits.h"

namespace orvex {

std::optional<std::size_t> PeakResidentBytes() { return ProcessStatusBytes("VmHWM"); }

void ResetPeakResidentBytes() {
  // Linux 4.0 and later: "5" resets the high-water mark of the resident set.
  std::ofstream("/proc/self/clear_refs") << "5";
}

}  // namespace orvex
