#pragma once

#include <filesystem>
#include <optional>

namespace orvex {

// The processors this process may use: those of its affinity mask (taskset, the cpuset of
// a Slurm task or a container), no more than its control groups' processor quota allows,
// rounded up; at least one. A cluster node runs several tasks, each given a few of its
// processors: a worker for every processor of the node would crowd them all.
int UsableProcessors();

// The processor quota of the control groups a process belongs to, rounded up to whole
// processors: `own_groups` is its /proc/<pid>/cgroup, `hierarchy` where the groups are
// mounted (/sys/fs/cgroup). The least of every group from the process's own up to the
// root counts, in version 2 (cpu.max) and in version 1's cpu controller
// (cpu.cfs_quota_us over cpu.cfs_period_us). Empty when no group sets a quota.
std::optional<int> ControlGroupProcessorQuota(const std::filesystem::path& own_groups,
                                              const std::filesystem::path& hierarchy);

}  // namespace orvex
