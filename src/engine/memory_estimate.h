#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "appearance/visual_appearance.h"
#include "engine/image_job.h"

namespace orvex {

// What one image's job holds at its peak, in bytes: the plane sets of its sizes (full
// size, and the working grid of a sub-sampled job), the copy of the picture that becomes
// the result and its encoded file, and the comparison engine's own working memory.
struct JobMemory {
  std::size_t planes = 0;
  std::size_t engine = 0;
  std::size_t Total() const { return planes + engine; }
};

// `engine` as the settings give it (`auto` is resolved here by the working size);
// `threads` as the settings give it (0: every core).
JobMemory EstimateJobMemory(const ImageJob& job, int width, int height, AppearanceEngine engine,
                            int threads);

// What this process can still allocate: the system's available memory, lowered by a
// memory limit of the control group and by an address-space limit of the process.
// Empty when the system does not say.
std::optional<std::size_t> AvailableMemoryBytes();

// Throws orvex::Error naming `file_name`, the size, the mode and the engine, with the
// need and the available amount in megabytes, when `need` exceeds `available`. Nothing
// known about the available memory: no check.
void RequireMemory(const std::string& file_name, const ImageJob& job, int width, int height,
                   AppearanceEngine engine, const JobMemory& need,
                   std::optional<std::size_t> available);

}  // namespace orvex
