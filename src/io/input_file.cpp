#include "io/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "io/load_error.h"
#include "support/system_error_text.h"

namespace orvex {

void MemorySource::ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) const {
  // An empty source has no data pointer, which memcpy may not be given even for 0 bytes.
  if (into.empty()) return;
  std::memcpy(into.data(), bytes_.data() + offset, into.size());
}

InputFile::InputFile(const std::string& path) : path_(path) {
  // Non-blocking, so that opening a FIFO without a writer returns at once; it is refused
  // below as not a regular file.
  descriptor_ = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (descriptor_ < 0) throw LoadError(path, SystemErrorText(errno));
  struct stat status {};
  if (fstat(descriptor_, &status) != 0) {
    const int error = errno;
    close(descriptor_);
    throw LoadError(path, SystemErrorText(error));
  }
  if (!S_ISREG(status.st_mode)) {
    close(descriptor_);
    throw LoadError(path, S_ISDIR(status.st_mode) ? "it is a directory, not a picture file"
                                                  : "it is not a regular file");
  }
  size_ = static_cast<std::uint64_t>(status.st_size);
}

InputFile::~InputFile() { close(descriptor_); }

void InputFile::ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) const {
  std::size_t done = 0;
  while (done < into.size()) {
    const ssize_t got = pread(descriptor_, into.data() + done, into.size() - done,
                              static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      throw LoadError(path_, "reading failed: " + SystemErrorText(errno));
    }
    if (got == 0) throw LoadError(path_, "the file became shorter while it was read");
    done += static_cast<std::size_t>(got);
  }
}

}  // namespace orvex
