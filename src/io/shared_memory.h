#pragma once

#include <cstddef>
#include <cstdint>

#include "io/unique_fd.h"

namespace orvex {

// Memory that another process can map too: an anonymous memory file and this process's
// mapping of it. The photo codec's worker process reads the file to decode and the
// picture to encode through it, and decodes a photo straight into the picture this
// process keeps, so that no picture goes through a pipe or is copied once more.
// Move-only; the mapping goes with it, the memory with the last mapping or descriptor of
// any process.
class SharedMemory {
 public:
  SharedMemory() = default;
  // `bytes` of zeros, mapped for reading and writing. Throws std::bad_alloc when they
  // cannot be mapped (an address-space limit), std::system_error when the system refuses
  // the file (no descriptor left).
  static SharedMemory Create(std::size_t bytes);
  // The first `bytes` of the memory file `fd` (another process's, passed to this one),
  // mapped for reading, or reading and writing. Takes `fd` over. Throws as Create does.
  static SharedMemory Map(UniqueFd fd, std::size_t bytes, bool writable);

  SharedMemory(SharedMemory&& other) noexcept;
  SharedMemory& operator=(SharedMemory&& other) noexcept;
  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;
  ~SharedMemory();

  std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  // The memory file, to pass to another process; -1 once closed.
  int fd() const { return fd_.get(); }
  // Closes the memory file; the mapping stays.
  void CloseFile() { fd_.Reset(); }

 private:
  SharedMemory(UniqueFd fd, std::size_t bytes, bool writable);
  void Unmap() noexcept;

  UniqueFd fd_;
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace orvex
