#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "appearance/visual_appearance.h"
#include "engine/image_job.h"
#include "io/picture_file.h"
#include "support/error.h"

namespace orvex {

// A job refused, or ended, for want of memory: an orvex::Error that a front end can tell
// from the others (the Python module raises MemoryError for it).
class NotEnoughMemory : public Error {
 public:
  using Error::Error;
};

// What one image's job holds at its peak, in bytes.
struct JobMemory {
  // The plane sets of its sizes (full size, and the working grid of a sub-sampled job),
  // the source picture and the result picture.
  std::size_t planes = 0;
  // The comparison engine's own working memory, as the engine states it.
  std::size_t engine = 0;
  // The worker threads' stacks: address space that is barely touched.
  std::size_t thread_stacks = 0;
  // Reading the source and writing the result: see FileMemory.
  std::size_t files = 0;

  std::size_t Resident() const { return planes + engine + files; }
  std::size_t AddressSpace() const { return planes + engine + files + thread_stacks; }
};

// What a job's picture files hold beside its planes and pictures, as io/ states it: the
// alpha plane set aside for the whole job, and what the photo library holds while it
// decodes the source and while it encodes the result. Nothing for a bitmap.
struct FileMemory {
  std::size_t aside = 0;
  std::size_t decoding = 0;
  std::size_t encoding = 0;
};

// What decoding the source `reader` has opened holds beside the picture and its alpha: a
// photo's library, or a bitmap's pixel data, read whole (at most 4 bytes a pixel), which
// a result's estimate counts in the place of its result picture and a view has not.
std::size_t SourceDecodingBytes(const PictureReader& reader);

// `engine` as the settings give it (`auto` is resolved here by the working size);
// `threads` as the settings give it (0: every core).
JobMemory EstimateJobMemory(const ImageJob& job, int width, int height, AppearanceEngine engine,
                            int threads, const FileMemory& files = {});

// What this process can still take, where the system says.
struct AvailableMemory {
  // Memory: the system's available memory, lowered by the limits of the process's own
  // control group and of every group above it.
  std::optional<std::size_t> memory;
  // Room left under the process's address-space limit (ulimit -v).
  std::optional<std::size_t> address_space;
};

AvailableMemory AvailableMemoryNow();

// Whether `need` fits in `available` beside `held` bytes that the run holds for other work
// (a result being saved, a picture decoded ahead), as resident memory and as address space.
bool FitsBeside(const JobMemory& need, std::size_t held, const AvailableMemory& available);

// The room left under the memory limits of the control groups a process belongs to:
// `own_groups` is its /proc/<pid>/cgroup, `hierarchy` where the groups are mounted
// (/sys/fs/cgroup). Every group from the process's own up to the root counts, in version
// 2 and in version 1's memory controller. Empty when no group sets a limit.
std::optional<std::size_t> ControlGroupRoom(const std::filesystem::path& own_groups,
                                            const std::filesystem::path& hierarchy);

// Throws NotEnoughMemory naming `file_name`, the size, the mode and the engine, with the
// need and the available amount in megabytes and what would let the job run, when the
// job's estimate exceeds what is available. Nothing known about the available memory: no
// check.
void RequireMemory(const std::string& file_name, const ImageJob& job, int width, int height,
                   AppearanceEngine engine, int threads, const AvailableMemory& available,
                   const FileMemory& files = {});

// The same for what is made of a width x height picture other than its result, whose
// need its maker has estimated: `what` names it in the message ("a preview of at most
// 1600 pixels"). No advice: sub-sampling does not shrink what it holds.
void RequireRoom(const std::string& file_name, int width, int height, const std::string& what,
                 const JobMemory& need, const AvailableMemory& available);

}  // namespace orvex
