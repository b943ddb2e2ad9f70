#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace orvex {

// A control group a process belongs to, directly or through the groups it is nested in.
struct ControlGroupFolder {
  std::filesystem::path folder;  // where its files are
  int version = 2;  // 1: the hierarchy of one controller; 2: the unified one
};

// The groups whose limits bind a process for `controller` ("memory", "cpu"): from its own
// group up to the root of each hierarchy, in version 2 and in version 1's hierarchy of
// the controller. `own_groups` is the process's /proc/<pid>/cgroup (lines
// "ID:CONTROLLERS:PATH"), `hierarchy` where the groups are mounted (/sys/fs/cgroup).
std::vector<ControlGroupFolder> ControlGroupsUpToTheRoot(const std::filesystem::path& own_groups,
                                                         const std::filesystem::path& hierarchy,
                                                         std::string_view controller);

// A "kB" field of the process's /proc/self/status ("VmHWM", "VmSize"), in bytes.
std::optional<std::size_t> ProcessStatusBytes(std::string_view field);

}  // namespace orvex
