#pragma once

#include <cstddef>
#include <optional>

namespace orvex {

// The most memory the process has held resident since its start, in bytes; nothing
// where the system does not tell it. Never reset here: time -v, the shell and batch
// accounting read the same figure.
std::optional<std::size_t> PeakResidentBytes();

}  // namespace orvex
