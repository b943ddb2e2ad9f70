#include "engine/memory_estimate.h"

#include <sys/resource.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "appearance/engine_choice.h"
#include "appearance/grid_engine.h"
#include "appearance/level_tables.h"
#include "appearance/spectral_engine.h"
#include "support/error.h"

namespace orvex {
namespace {

constexpr std::size_t kFloat = sizeof(float);

// A limit this large means none.
constexpr std::size_t kNoLimit = std::size_t{1} << 60;

std::size_t Pixels(int width, int height) {
  return static_cast<std::size_t>(std::max(width, 0)) * static_cast<std::size_t>(std::max(height, 0));
}

// The working memory of one pass over `pixels`, besides its input and output planes.
std::size_t EngineBytes(AppearanceEngine engine, int width, int height, const ImageJob& job,
                        int threads) {
  const std::size_t pixels = Pixels(width, height);
  switch (engine) {
    case AppearanceEngine::Reference: {
      // The weight sums and one table per level up to the largest difference of 0..255.
      const std::int64_t levels = std::min<std::int64_t>(LevelCount(job.Shape, job.InverseSlope), 255);
      return static_cast<std::size_t>(levels + 2) * pixels * kFloat;
    }
    case AppearanceEngine::Exact:
      // The weights mirrored by row offset, twice the image's rows per column, and for
      // Slope the level factors beside them in double.
      return 2 * pixels * (kFloat + (job.Shape == Shape::Slope ? sizeof(double) : 0));
    case AppearanceEngine::Grid:
      return GridWorkingBytes(width, height, job.Shape, job.InverseSlope, job.Alfa, threads);
    case AppearanceEngine::Spectral:
    case AppearanceEngine::Auto:
      return SpectralWorkingBytes(width, height, threads);
  }
  return 0;
}

std::optional<std::size_t> ReadNumber(const std::string& path) {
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

// The room left under a control group's memory limit, version 2 or version 1.
std::optional<std::size_t> ControlGroupRoom() {
  const std::pair<const char*, const char*> files[] = {
      {"/sys/fs/cgroup/memory.max", "/sys/fs/cgroup/memory.current"},
      {"/sys/fs/cgroup/memory/memory.limit_in_bytes", "/sys/fs/cgroup/memory/memory.usage_in_bytes"}};
  for (const auto& [limit_file, usage_file] : files) {
    const auto limit = ReadNumber(limit_file);  // "max" reads as nothing: no limit
    const auto usage = ReadNumber(usage_file);
    if (limit && usage && *limit < kNoLimit) return *limit > *usage ? *limit - *usage : 0;
  }
  return std::nullopt;
}

// The room left under the process's address-space limit (ulimit -v).
std::optional<std::size_t> AddressSpaceRoom() {
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmSize:", 0) != 0) continue;
    std::istringstream fields(line.substr(7));
    std::size_t kilobytes = 0;
    fields >> kilobytes;
    const std::size_t used = kilobytes * 1024;
    return limit.rlim_cur > used ? static_cast<std::size_t>(limit.rlim_cur) - used : 0;
  }
  return std::nullopt;
}

// The grid the comparison pass and the scaling run on: the block-averaged one of a
// sub-sampled job, the picture itself otherwise.
struct WorkingSize {
  bool subsampled;
  int width;
  int height;
};

WorkingSize WorkingSizeOf(const ImageJob& job, int width, int height) {
  const bool subsampled = job.SubsetMode == SubsetMode::Subsampled && job.SubFactor >= 1;
  if (!subsampled) return {false, width, height};
  return {true, width / job.SubFactor, height / job.SubFactor};
}

std::string Megabytes(std::size_t bytes) {
  return std::to_string((bytes + (std::size_t{1} << 20) - 1) >> 20) + " MB";
}

}  // namespace

JobMemory EstimateJobMemory(const ImageJob& job, int width, int height, AppearanceEngine engine,
                            int threads) {
  const auto [subsampled, working_width, working_height] = WorkingSizeOf(job, width, height);
  const std::size_t full = Pixels(width, height);
  const std::size_t working = Pixels(working_width, working_height);
  constexpr std::size_t kChannels = 3;

  JobMemory need;
  // Input and output planes at full size; for a sub-sampled job also the full-size copy,
  // and the rebuild's copy of the small grid's samples (a block mean and a scaled level
  // per cell). The appearance planes and the distance table at the working size.
  const std::size_t full_sets = subsampled ? 3 : 2;
  need.planes = full_sets * kChannels * full * kFloat + kChannels * working * kFloat + working * kFloat;
  if (subsampled) need.planes += 2 * kChannels * working * kFloat;
  // The source and result pictures, 3 bytes a pixel with rows padded to 4; while the
  // source is loaded, the file's bytes take the result's place.
  const std::size_t picture = (3 * static_cast<std::size_t>(std::max(width, 0)) + 3) / 4 * 4 *
                              static_cast<std::size_t>(std::max(height, 0));
  need.planes += 2 * picture;
  const AppearanceEngine resolved =
      ResolveAppearanceEngine(engine, working_width, working_height, job.Alfa);
  need.engine = EngineBytes(resolved, working_width, working_height, job, threads);
  return need;
}

std::optional<std::size_t> AvailableMemoryBytes() {
  std::optional<std::size_t> available = MemInfoAvailable();
  for (const auto& room : {ControlGroupRoom(), AddressSpaceRoom()})
    if (room) available = available ? std::min(*available, *room) : *room;
  return available;
}

void RequireMemory(const std::string& file_name, const ImageJob& job, int width, int height,
                   AppearanceEngine engine, const JobMemory& need,
                   std::optional<std::size_t> available) {
  if (!available || need.Total() <= *available) return;
  const bool subsampled = job.SubsetMode == SubsetMode::Subsampled;
  const WorkingSize working = WorkingSizeOf(job, width, height);
  const AppearanceEngine resolved =
      ResolveAppearanceEngine(engine, working.width, working.height, job.Alfa);
  throw Error("Not enough memory for \"" + file_name + "\" (" + std::to_string(width) + " x " +
              std::to_string(height) + " pixels, " +
              (subsampled ? "sub-sampled by " + std::to_string(job.SubFactor) : std::string("full image")) +
              ", " + std::string(AppearanceEngineName(resolved)) + " engine): it needs about " +
              Megabytes(need.Total()) + " and " + Megabytes(*available) + " are available. " +
              (subsampled ? "A larger sub-sampling factor" : "A sub-sampled job") + " needs less.");
}

}  // namespace orvex
