#include "io/replacing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "support/error.h"
#include "support/system_error_text.h"

namespace orvex {
namespace {

[[noreturn]] void Fail(const std::string& path, int error) {
  // Creating a file reports a missing folder as a missing file.
  const std::string reason = error == ENOENT ? "its folder does not exist" : SystemErrorText(error);
  throw Error("Cannot save \"" + path + "\": " + reason);
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A hidden name beside `path` that no entry has yet. A name near the longest a folder
// allows leaves no room for the suffix; a prefix of it says as well what the file is.
std::string TemporaryName(const std::string& path) {
  constexpr std::size_t kLongestStem = 200;
  thread_local std::mt19937_64 random(std::random_device{}());
  return FolderOf(path) + "/." + NameOf(path).substr(0, kLongestStem) + "." +
         std::to_string(random() % 1000000000);
}

// Where the file system can, the file is created without a name (O_TMPFILE) and given
// one only once complete: a process killed while writing leaves nothing behind.
int CreateUnnamed(const std::string& path) {
  return open(FolderOf(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
}

bool UnnamedUnsupported(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

// Otherwise under a fresh hidden name. O_EXCL never takes over an existing entry, a link
// planted under that name included. Mode 0666 under the umask, as any new file.
int CreateNamed(const std::string& path, std::string& name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = TemporaryName(path);
    const int descriptor = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (descriptor >= 0 || errno != EEXIST) return descriptor;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

ReplacingFile::ReplacingFile(std::string path) : path_(std::move(path)) {
  descriptor_ = CreateUnnamed(path_);
  if (descriptor_ < 0 && UnnamedUnsupported(errno)) descriptor_ = CreateNamed(path_, temporary_);
  if (descriptor_ < 0) Fail(path_, errno);
  // Replacing a file keeps its permissions; lstat, so that a link's target is not asked.
  struct stat existing {};
  if (lstat(path_.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
    fchmod(descriptor_, existing.st_mode & 07777);
}

ReplacingFile::~ReplacingFile() {
  if (descriptor_ >= 0) close(descriptor_);
  if (!committed_ && !temporary_.empty()) unlink(temporary_.c_str());
}

void ReplacingFile::Write(std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = write(descriptor_, bytes.data() + done, bytes.size() - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      Fail(path_, errno);
    }
    done += static_cast<std::size_t>(written);
  }
}

void ReplacingFile::Commit() {
  if (temporary_.empty()) {
    // An unnamed file gets its hidden name only now, complete; linkat never replaces an
    // entry, so the name is retried until it is fresh.
    const std::string self = "/proc/self/fd/" + std::to_string(descriptor_);
    for (int attempt = 0;; ++attempt) {
      std::string name = TemporaryName(path_);
      if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        temporary_ = std::move(name);
        break;
      }
      if (errno != EEXIST || attempt == 100) Fail(path_, errno);
    }
  }
  // A file system may report a failed write only when the file is closed.
  const int descriptor = descriptor_;
  descriptor_ = -1;
  if (close(descriptor) != 0) Fail(path_, errno);
  if (rename(temporary_.c_str(), path_.c_str()) != 0) Fail(path_, errno);
  committed_ = true;
}

void ReplacingFile::CheckCreatable(const std::string& path) { ReplacingFile probe(path); }

}  // namespace orvex
