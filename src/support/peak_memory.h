#pragma once

#include <cstddef>
#include <optional>

namespace orvex {

// The most memory the process has held resident since the last ResetPeakResidentBytes
// (or its start), in bytes; nothing where the system does not tell it.
std::optional<std::size_t> PeakResidentBytes();

// Lowers the peak to what the process holds now, so that the next reading is the peak of
// what follows: one job's, in a run of many. Where the system cannot, the peak stays the
// process's own since its start.
void ResetPeakResidentBytes();

}  // namespace orvex
