#pragma once

#include <functional>
#include <optional>
#include <string>

#include "cli/command_line.h"

namespace orvex::cli {

// The share a process takes and where it was told: "--shard", "SLURM_ARRAY_TASK_ID",
// "JOB_COMPLETION_INDEX".
struct ShardChoice {
  Shard shard;
  std::string origin;
};

// An environment variable's value, or nothing when it is not set.
using Environment = std::function<std::optional<std::string>(const std::string& name)>;

// The share of the list this process takes: --shard when given; without it, a Slurm array
// task's (its index among the array's tasks, SLURM_ARRAY_TASK_ID less SLURM_ARRAY_TASK_MIN
// over SLURM_ARRAY_TASK_STEP, of SLURM_ARRAY_TASK_COUNT) or a Kubernetes indexed job's
// (JOB_COMPLETION_INDEX, of --shard-count or ORVEX_SHARD_COUNT); nothing under --no-shard
// or outside both. Throws UsageError naming the variable whose value cannot be used.
std::optional<ShardChoice> ChooseShard(const CommandLine& command, const Environment& environment);

// The process's own environment.
std::optional<std::string> ProcessEnvironment(const std::string& name);

}  // namespace orvex::cli
