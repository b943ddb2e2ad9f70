#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace orvex::testing {

// The processes this one has started and not yet reaped, running or ended (a zombie
// too), by their ids: the photo codec's worker while it works, and nothing once a
// decoding or an encoding has ended, however it ended.
inline std::vector<std::string> ChildProcesses() {
  std::vector<std::string> children;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream in(task.path() / "children");
    for (std::string pid; in >> pid;) children.push_back(pid);
  }
  return children;
}

}  // namespace orvex::testing
