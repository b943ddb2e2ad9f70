/*
 * Measures a path's last component in bytes against the limit of its folder's file system, and
 * throws when it is longer.
 */
#include "engine/name_limit.h"

#include <unistd.h>

#include <filesystem>

#include "support/error.h"

namespace orvex {
namespace {

constexpr std::size_t kUsualLongestName = 255;

std::string FolderOf(const std::string& path) {
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  // A bare name such as "a.png" has no parent path, so the current folder is asked instead.
  return folder.empty() ? std::string(".") : folder.string();
}

}  // namespace

std::size_t LongestNameIn(const std::string& folder) {
  const long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  // pathconf gives -1 both on failure and when there is no fixed limit; either way 255 is used.
  return longest > 0 ? static_cast<std::size_t>(longest) : kUsualLongestName;
}

void RequireNameFits(const std::string& path) {
  const std::size_t length = std::filesystem::path(path).filename().string().size();
  const std::size_t longest = LongestNameIn(FolderOf(path));
  if (length > longest)
    throw Error("Cannot save \"" + path + "\": its name is too long, " + std::to_string(length) +
                " bytes where its folder's file system takes at most " + std::to_string(longest) +
                "; a shorter source name would give a shorter one");
}

}  // namespace orvex
