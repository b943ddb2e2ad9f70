#pragma once

#include <sys/resource.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvex::testing {

// How much the process's address space grows at its peak while `work` runs, in bytes:
// the peak afterwards less the size before. An allocation sized from a hostile header
// shows here even when it is never touched.
std::uint64_t AddressSpaceGrowth(const std::function<void()>& work);

struct ChildOutcome {
  bool exited = false;  // false: ended by `signal`
  int exit_code = -1;
  int signal = 0;
  std::string out;
  std::string err;
};

// Runs the built orvex-cli under the C locale with standard output and error in pipes,
// optionally with a limit on the size of every file it writes (RLIMIT_FSIZE: a write
// beyond it kills the process with SIGXFSZ).
ChildOutcome RunCliLimited(const std::vector<std::string>& arguments,
                           std::optional<rlim_t> file_size_limit = std::nullopt);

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
