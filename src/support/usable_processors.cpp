/*
 * Takes the smaller of two limits: the processors the scheduler lets the process run on and the
 * tightest quota among its control groups. Each group's folder is read in the format of its
 * version, and a missing or unreadable quota counts as no limit, so a failed read never lowers the
 * result.
 */
#include "support/usable_processors.h"

#include <sched.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "support/process_limits.h"

namespace orvex {
namespace {

// Whole processors from a quota of `quota` microseconds in each `period`.
std::optional<int> Processors(long long quota, long long period) {
  // Version 1 writes -1 for no limit.
  if (quota <= 0 || period <= 0) return std::nullopt;
  // A quota of 150000 in a period of 100000 is 1.5 processors and gives 2.
  return static_cast<int>(std::max(1LL, (quota + period - 1) / period));
}

std::optional<int> VersionTwoQuota(const std::filesystem::path& group) {
  std::ifstream in(group / "cpu.max");
  std::string quota;
  long long period = 0;
  // An unlimited group reads "max 100000", so the quota is taken as text first.
  if (!(in >> quota >> period) || quota == "max") return std::nullopt;
  try {
    return Processors(std::stoll(quota), period);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<int> VersionOneQuota(const std::filesystem::path& group) {
  // A file that does not open leaves these values as they are, and Processors turns them down.
  long long quota = -1, period = 0;
  std::ifstream(group / "cpu.cfs_quota_us") >> quota;
  std::ifstream(group / "cpu.cfs_period_us") >> period;
  return Processors(quota, period);
}

int AffinityProcessors() {
  // Room for the largest machines; a smaller set would make the call fail there.
  constexpr int kMostProcessors = 8192;
  const std::unique_ptr<cpu_set_t, void (*)(cpu_set_t*)> set(CPU_ALLOC(kMostProcessors), [](cpu_set_t* s) { CPU_FREE(s); });
  const std::size_t size = CPU_ALLOC_SIZE(kMostProcessors);
  if (set && sched_getaffinity(0, size, set.get()) == 0) return CPU_COUNT_S(size, set.get());
  return static_cast<int>(std::thread::hardware_concurrency());
}

}  // namespace

std::optional<int> ControlGroupProcessorQuota(const std::filesystem::path& own_groups,
                                              const std::filesystem::path& hierarchy) {
  std::optional<int> least;
  for (const ControlGroupFolder& group : ControlGroupsUpToTheRoot(own_groups, hierarchy, "cpu")) {
    const std::optional<int> quota = group.version == 2 ? VersionTwoQuota(group.folder) : VersionOneQuota(group.folder);
    // A nested group cannot use more than the groups around it allow, so the least one binds.
    if (quota) least = least ? std::min(*least, *quota) : *quota;
  }
  return least;
}

int UsableProcessors() {
  int processors = AffinityProcessors();
  if (const std::optional<int> quota = ControlGroupProcessorQuota("/proc/self/cgroup", "/sys/fs/cgroup"))
    processors = std::min(processors, *quota);
  // hardware_concurrency may return 0 when it cannot tell.
  return std::max(processors, 1);
}

}  // namespace orvex
