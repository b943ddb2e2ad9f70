/*
 * Sets up the conditions fault tests need, such as a small, full or read-only file system, and
 * measures what a piece of work did to address space or a directory. System call failures become
 * std::runtime_error with the errno text. Mounting needs root, so a test can ask
 * TmpfsMount::Available first.
 */
#include "fault_harness.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "test_images.h"

namespace orvex::testing {
namespace {

// The colon ends the match at the whole field name. stoull skips the blanks and stops at the unit,
// so "VmPeak:   1234 kB" gives 1234.
std::uint64_t StatusKilobytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field + ":", 0) == 0) return std::stoull(line.substr(field.size() + 1));
  throw std::runtime_error("/proc/self/status has no " + field);
}

// Reads errno, so a caller that cleans up first must save and restore it.
[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

std::filesystem::path FreshDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "orvex-mount-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) Fail("mkdtemp");
  return pattern;
}

}  // namespace

// Using the peak counts memory that the work has already released.
std::uint64_t AddressSpaceGrowth(const std::function<void()>& work) {
  const std::uint64_t before = StatusKilobytes("VmSize");
  work();
  const std::uint64_t peak = StatusKilobytes("VmPeak");
  return peak > before ? (peak - before) * 1024 : 0;
}

std::optional<std::pair<uid_t, gid_t>> NobodyIds() {
  if (geteuid() != 0) return std::nullopt;
  const passwd* nobody = getpwnam("nobody");
  if (nobody == nullptr) return std::nullopt;
  return std::make_pair(nobody->pw_uid, nobody->pw_gid);
}

TmpfsMount::TmpfsMount(std::uint64_t bytes) : path_(FreshDirectory()) {
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
  if (mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
    // A throwing constructor gets no destructor call, so the directory is removed here, and errno
    // is kept for Fail.
    const int error = errno;
    std::filesystem::remove(path_);
    errno = error;
    Fail("mount tmpfs on " + path_.string());
  }
}

TmpfsMount::~TmpfsMount() {
  // Detaching works even while files are open on the mount, and must precede removing the
  // directory. The error_code overload keeps the destructor from throwing.
  umount2(path_.c_str(), MNT_DETACH);
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
}

bool TmpfsMount::Available() {
  if (geteuid() != 0) return false;
  try {
    // Root may still lack the right to mount, as in a container, so a real mount is tried; it is
    // undone on return.
    TmpfsMount probe(4096);
    return true;
  } catch (const std::runtime_error&) {
    return false;
  }
}

void TmpfsMount::RemountReadOnly() {
  if (mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
    Fail("remount " + path_.string() + " read-only");
}

void FillFileSystem(const std::filesystem::path& filler) {
  const int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) Fail("open " + filler.string());
  const std::vector<char> block(4096, 'x');
  for (;;) {
    // A short write counts as progress; the loop ends at the next error. The filler stays, so the
    // space remains taken.
    if (write(fd, block.data(), block.size()) >= 0) continue;
    if (errno == EINTR) continue;
    const int error = errno;
    close(fd);
    if (error == ENOSPC) return;
    errno = error;
    Fail("fill " + filler.string());
  }
}

std::vector<std::pair<std::string, std::vector<std::uint8_t>>> DirectorySnapshot(
    const std::filesystem::path& dir) {
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    files.emplace_back(entry.path().filename().string(),
                       entry.is_regular_file() ? ReadFile(entry.path()) : std::vector<std::uint8_t>{});
  // Directory order is unspecified; sorting makes snapshots comparable.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace orvex::testing
