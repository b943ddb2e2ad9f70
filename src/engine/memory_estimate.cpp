#include "engine/memory_estimate.h"

#include <sys/resource.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "appearance/engine_choice.h"
#include "appearance/engine_table.h"
#include "appearance/grid_engine.h"
#include "engine/picture_enhancement.h"
#include "io/picture.h"
#include "scaling/level_mapping.h"
#include "support/error.h"
#include "support/index_size.h"
#include "support/parallel_tasks.h"
#include "support/process_limits.h"

namespace orvex {
namespace {

constexpr std::size_t kFloat = sizeof(float);
constexpr std::size_t kChannels = 3;

// A limit this large means none.
constexpr std::size_t kNoLimit = std::size_t{1} << 60;

// The largest factor the refusal's advice looks at: beyond it the small grid has lost
// what the picture shows.
constexpr int kLargestAdvisedFactor = 64;

std::size_t Pixels(int width, int height) {
  return static_cast<std::size_t>(std::max(width, 0)) * static_cast<std::size_t>(std::max(height, 0));
}

std::optional<std::size_t> ReadNumber(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::size_t value = 0;
  if (in >> value) return value;
  return std::nullopt;
}

std::optional<std::size_t> MemInfoAvailable() {
  std::ifstream in("/proc/meminfo");
  std::string key;
  std::size_t kilobytes = 0;
  std::string unit;
  while (in >> key >> kilobytes >> unit)
    if (key == "MemAvailable:") return kilobytes * 1024;
  return std::nullopt;
}

// The room under one group's limit: limit less usage, when the group sets a limit.
std::optional<std::size_t> GroupRoom(const std::filesystem::path& limit_file,
                                     const std::filesystem::path& usage_file) {
  const auto limit = ReadNumber(limit_file);  // "max" reads as nothing: no limit
  const auto usage = ReadNumber(usage_file);
  if (!limit || !usage || *limit >= kNoLimit) return std::nullopt;
  return *limit > *usage ? *limit - *usage : 0;
}

// The room left under the process's address-space limit (ulimit -v).
std::optional<std::size_t> AddressSpaceRoom() {
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  const std::optional<std::size_t> used = ProcessStatusBytes("VmSize");
  if (!used) return std::nullopt;
  return limit.rlim_cur > *used ? static_cast<std::size_t>(limit.rlim_cur) - *used : 0;
}

// The grid the comparison pass and the scaling run on: the block-averaged one of a
// sub-sampled job, the picture itself otherwise.
bool Subsampled(const ImageJob& job) { return job.SubsetMode == SubsetMode::Subsampled && job.SubFactor >= 1; }

std::string Megabytes(std::size_t bytes) {
  return std::to_string((bytes + (std::size_t{1} << 20) - 1) >> 20) + " MB";
}

// Whether `need` fits in `available`, and if not, what the message says of the two.
struct Verdict {
  bool fits = true;
  std::size_t need = 0;
  std::size_t room = 0;
  bool address_space = false;
};

Verdict Judge(const JobMemory& need, const AvailableMemory& available) {
  if (available.memory && need.Resident() > *available.memory)
    return {false, need.Resident(), *available.memory, false};
  if (available.address_space && need.AddressSpace() > *available.address_space)
    return {false, need.AddressSpace(), *available.address_space, true};
  return {};
}

// The need and the room of a refusal, and which limit it is.
std::string Amounts(const Verdict& verdict) {
  return verdict.address_space ? Megabytes(verdict.need) + " of address space and " + Megabytes(verdict.room) +
                                     " are left under the process's address-space limit"
                               : Megabytes(verdict.need) + " and " + Megabytes(verdict.room) + " are available";
}

ImageJob SubsampledBy(const ImageJob& job, int factor) {
  ImageJob subsampled = job;
  subsampled.SubsetMode = SubsetMode::Subsampled;
  subsampled.SubFactor = factor;
  return subsampled;
}

// What would let a job that does not fit run. The full-size planes of a sub-sampled job
// do not shrink with the factor, so a larger factor helps only as far as the small
// grid's share goes.
std::string Advice(const ImageJob& job, int width, int height, AppearanceEngine engine, int threads,
                   const AvailableMemory& available, const FileMemory& files) {
  const int first = job.SubsetMode == SubsetMode::Subsampled ? std::max(job.SubFactor, 1) + 1 : 2;
  for (int factor = first; factor <= kLargestAdvisedFactor; ++factor) {
    const JobMemory need = EstimateJobMemory(SubsampledBy(job, factor), width, height, engine, threads, files);
    if (Judge(need, available).fits)
      return "Sub-sampled by " + std::to_string(factor) + " it needs about " + Megabytes(need.Resident()) + ".";
  }
  const JobMemory floor = EstimateJobMemory(SubsampledBy(job, std::max(width, height) + 1), width,
                                            height, engine, threads, files);
  return "Whatever the sub-sampling factor, its full-size planes alone need about " +
         Megabytes(floor.Resident()) + ": only a smaller picture, or more memory, lets it run.";
}

}  // namespace

JobMemory EstimateJobMemory(const ImageJob& job, int width, int height, AppearanceEngine engine,
                            int threads, const FileMemory& files) {
  const bool subsampled = Subsampled(job);
  const auto [working_width, working_height] = WorkingSizeOf(job, width, height);
  const std::size_t full = Pixels(width, height);
  const std::size_t working = Pixels(working_width, working_height);

  JobMemory need;
  need.thread_stacks = WorkerStackBytes(threads);
  // The source is decoded before the planes are allocated and the result encoded while
  // they are held; counting the larger of the two over the whole job keeps to one sum.
  need.files = files.aside + std::max(files.decoding, files.encoding);
  switch (LayoutOf(job, width, height, engine)) {
    case JobLayout::GridLevels:
      // A byte per level and one picture at a time: the source until its levels are
      // read, the result once the pass is done. The appearance comes a column at a time
      // (the pass counts its workers' columns), leaving the extremes of each.
      need.planes = kChannels * full + Picture::BytesFor(width, height) + Size(std::max(width, 0)) * sizeof(Extremes);
      need.engine = GridPassBytes(JobPassFacts(width, height, job.Shape, job.InverseSlope, job.Alfa), threads);
      return need;
    case JobLayout::SubsampledLevels: {
      // A byte per level at full size and one picture at a time; on the small grid the
      // block means (partial blocks included), the appearance, the scaled levels, the
      // distance table and the rebuild's copy of the samples; a column of floats and one
      // of levels per rebuilding worker.
      const std::size_t cells = Pixels((width + job.SubFactor - 1) / job.SubFactor,
                                       (height + job.SubFactor - 1) / job.SubFactor);
      need.planes = kChannels * full + Picture::BytesFor(width, height) + kChannels * cells * kFloat +
                    4 * kChannels * working * kFloat + working * kFloat +
                    static_cast<std::size_t>(ThreadsFor(threads)) * 2 * static_cast<std::size_t>(height) * kFloat;
      need.engine = AppearanceWorkingBytes(engine, working_width, working_height, job.Shape, job.InverseSlope,
                                           job.Alfa, threads);
      return need;
    }
    case JobLayout::FloatPlanes:
      break;
  }
  // Input and output planes at full size; for a sub-sampled job also the full-size copy,
  // and the rebuild's copy of the small grid's samples (a block mean and a scaled level
  // per cell). The appearance planes and the distance table at the working size.
  const std::size_t full_sets = subsampled ? 3 : 2;
  need.planes = full_sets * kChannels * full * kFloat + kChannels * working * kFloat + working * kFloat;
  if (subsampled) need.planes += 2 * kChannels * working * kFloat;
  // The source and result pictures; while the source is loaded, the file's pixel data
  // take the result's place.
  need.planes += 2 * Picture::BytesFor(width, height);
  need.engine = AppearanceWorkingBytes(engine, working_width, working_height, job.Shape,
                                       job.InverseSlope, job.Alfa, threads);
  return need;
}

std::size_t SourceDecodingBytes(const PictureReader& reader) {
  if (reader.format() != PictureFormat::Bmp) return reader.DecodingBytes();
  return 4 * static_cast<std::size_t>(reader.width()) * static_cast<std::size_t>(reader.height());
}

std::optional<std::size_t> ControlGroupRoom(const std::filesystem::path& own_groups,
                                            const std::filesystem::path& hierarchy) {
  std::optional<std::size_t> least;
  for (const ControlGroupFolder& group : ControlGroupsUpToTheRoot(own_groups, hierarchy, "memory")) {
    const std::optional<std::size_t> room =
        group.version == 2 ? GroupRoom(group.folder / "memory.max", group.folder / "memory.current")
                           : GroupRoom(group.folder / "memory.limit_in_bytes", group.folder / "memory.usage_in_bytes");
    if (room) least = least ? std::min(*least, *room) : *room;
  }
  return least;
}

AvailableMemory AvailableMemoryNow() {
  AvailableMemory available;
  available.memory = MemInfoAvailable();
  if (const auto room = ControlGroupRoom("/proc/self/cgroup", "/sys/fs/cgroup"))
    available.memory = available.memory ? std::min(*available.memory, *room) : *room;
  available.address_space = AddressSpaceRoom();
  return available;
}

bool FitsBeside(const JobMemory& need, std::size_t held, const AvailableMemory& available) {
  JobMemory with = need;
  with.files += held;
  return Judge(with, available).fits;
}

void RequireMemory(const std::string& file_name, const ImageJob& job, int width, int height,
                   AppearanceEngine engine, int threads, const AvailableMemory& available,
                   const FileMemory& files) {
  const JobMemory need = EstimateJobMemory(job, width, height, engine, threads, files);
  const Verdict verdict = Judge(need, available);
  if (verdict.fits) return;
  const WorkingSize working = WorkingSizeOf(job, width, height);
  const AppearanceEngine resolved = ResolveAppearanceEngine(
      engine, JobPassFacts(working.width, working.height, job.Shape, job.InverseSlope, job.Alfa));
  const std::string mode =
      Subsampled(job) ? "sub-sampled by " + std::to_string(job.SubFactor) : std::string("full image");
  throw NotEnoughMemory("Not enough memory for \"" + file_name + "\" (" + std::to_string(width) + " x " +
              std::to_string(height) + " pixels, " + mode + ", " +
              std::string(AppearanceEngineName(resolved)) + " engine): it needs about " + Amounts(verdict) +
              ". " + Advice(job, width, height, engine, threads, available, files));
}

void RequireRoom(const std::string& file_name, int width, int height, const std::string& what,
                 const JobMemory& need, const AvailableMemory& available) {
  const Verdict verdict = Judge(need, available);
  if (verdict.fits) return;
  throw Error("Not enough memory for \"" + file_name + "\" (" + std::to_string(width) + " x " +
              std::to_string(height) + " pixels, " + what + "): it needs about " + Amounts(verdict) + ".");
}

}  // namespace orvex
