/*
 * Turns two kinds of Linux text file into values: a process's list of control groups into folders,
 * and one "kB" line of its status into bytes. No state is kept, so each call reads its file
 * afresh. A file that cannot be opened reads as one without lines and gives an empty result, not
 * an error.
 */
#include "support/process_limits.h"

#include <fstream>
#include <sstream>
#include <string>

namespace orvex {

std::vector<ControlGroupFolder> ControlGroupsUpToTheRoot(const std::filesystem::path& own_groups,
                                                         const std::filesystem::path& hierarchy,
                                                         std::string_view controller) {
  std::vector<ControlGroupFolder> groups;
  const auto up_to = [&](const std::filesystem::path& root, std::filesystem::path group, int version) {
    for (;;) {
      groups.push_back({group, version});
      // The root itself is included: /sys/fs/cgroup/a/b gives a/b, a and the root. The parent
      // tests end the walk for a path that never equals `root`.
      if (group == root || !group.has_parent_path() || group.parent_path() == group) break;
      group = group.parent_path();
    }
  };
  std::ifstream in(own_groups);
  std::string line;
  // Commas on both sides make the match one of whole names: "cpu" is in "cpu,cpuacct" but not in
  // "cpuset".
  std::string listed(1, ',');
  listed.append(controller).push_back(',');
  while (std::getline(in, line)) {
    const std::size_t first = line.find(':');
    const std::size_t second = line.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    const std::filesystem::path relative = std::filesystem::path(line.substr(second + 1)).relative_path();
    // Joining an empty path would add a trailing slash, and the walk would not recognise the root.
    const auto below = [&](const std::filesystem::path& root) { return relative.empty() ? root : root / relative; };
    if (controllers.empty()) {
      up_to(hierarchy, below(hierarchy), 2);
    } else if (("," + controllers + ",").find(listed) != std::string::npos) {
      const std::filesystem::path root = hierarchy / std::string(controller);
      up_to(root, below(root), 1);
    }
  }
  return groups;
}

std::optional<std::size_t> ProcessStatusBytes(std::string_view field) {
  std::ifstream status("/proc/self/status");
  const std::string prefix = std::string(field) + ":";
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(prefix, 0) != 0) continue;
    std::istringstream fields(line.substr(prefix.size()));
    std::size_t kilobytes = 0;
    if (fields >> kilobytes) return kilobytes * 1024;
  }
  return std::nullopt;
}

}  // namespace orvex
