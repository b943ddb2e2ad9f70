/*
 * Rereads the kernel's high-water mark from the process's status on each call.
 */
#include "support/peak_memory.h"

#include "support/process_limits.h"

namespace orvex {

std::optional<std::size_t> PeakResidentBytes() { return ProcessStatusBytes("VmHWM"); }

}  // namespace orvex
