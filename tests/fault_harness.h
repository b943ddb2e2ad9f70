#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvex::testing {

// How much the process's address space grows at its peak while `work` runs, in bytes:
// the peak afterwards less the size before. An allocation sized from a hostile header
// shows here even when it is never touched.
std::uint64_t AddressSpaceGrowth(const std::function<void()>& work);

// The result name of the default options for "photo.bmp" under the C locale.
inline constexpr const char* kDefaultResultName = "photo_FI_SLOPE_5_WPGW_SS_0.01.bmp";

inline bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A path in double quotes, as messages name files.
inline std::string Quoted(const std::filesystem::path& path) {
  return std::string(1, '"').append(path.string()).append(1, '"');
}

// The uid and gid of the user "nobody", when this process can become it (it is root).
std::optional<std::pair<uid_t, gid_t>> NobodyIds();

// A small tmpfs mounted on a fresh directory for as long as the object lives. Mounting
// needs root; `Available()` says whether this process can.
class TmpfsMount {
 public:
  explicit TmpfsMount(std::uint64_t bytes);
  ~TmpfsMount();
  TmpfsMount(const TmpfsMount&) = delete;
  TmpfsMount& operator=(const TmpfsMount&) = delete;

  static bool Available();
  const std::filesystem::path& path() const { return path_; }
  void RemountReadOnly();

 private:
  std::filesystem::path path_;
};

// Writes `filler` until the file system has no room left.
void FillFileSystem(const std::filesystem::path& filler);

// The names and contents of the entries directly inside `dir`, sorted by name; anything
// but a regular file shows as empty.
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> DirectorySnapshot(
    const std::filesystem::path& dir);

}  // namespace orvex::testing
