/*
 * Pairs an anonymous memory file with a shared mapping of it in one movable object. Create makes
 * and sizes a new file, Map adopts a given descriptor, and both leave the mapping to the private
 * constructor. The destructor and move assignment undo it through Unmap, while the UniqueFd member
 * closes the descriptor on its own.
 */
#include "io/shared_memory.h"

#include <sys/mman.h>

#include <cerrno>
#include <new>
#include <system_error>
#include <utility>

namespace orvex {
namespace {

[[noreturn]] void ThrowMappingFailure(int error) {
  if (error == ENOMEM) throw std::bad_alloc();
  throw std::system_error(error, std::generic_category(), "mmap");
}

}  // namespace

SharedMemory SharedMemory::Create(std::size_t bytes) {
  UniqueFd fd(memfd_create("orvex-shared", MFD_CLOEXEC));
  if (!fd) throw std::system_error(errno, std::generic_category(), "memfd_create");
  // Sets the size only: pages are taken as they are written.
  if (ftruncate(fd.get(), static_cast<off_t>(bytes)) != 0) {
    // A size beyond off_t turns negative in the cast and is refused with EINVAL, so both errors
    // count as too much memory.
    if (errno == EFBIG || errno == EINVAL) throw std::bad_alloc();
    throw std::system_error(errno, std::generic_category(), "ftruncate");
  }
  return SharedMemory(std::move(fd), bytes, true);
}

SharedMemory SharedMemory::Map(UniqueFd fd, std::size_t bytes, bool writable) {
  return SharedMemory(std::move(fd), bytes, writable);
}

SharedMemory::SharedMemory(UniqueFd fd, std::size_t bytes, bool writable) : fd_(std::move(fd)), size_(bytes) {
  // An empty mapping cannot be made, and none is needed.
  if (bytes == 0) return;
  void* mapping = mmap(nullptr, bytes, writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd_.get(), 0);
  // fd_ is already constructed here, so the throw still closes the descriptor.
  if (mapping == MAP_FAILED) ThrowMappingFailure(errno);
  data_ = static_cast<std::uint8_t*>(mapping);
}

SharedMemory::SharedMemory(SharedMemory&& other) noexcept
    : fd_(std::move(other.fd_)), data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

SharedMemory& SharedMemory::operator=(SharedMemory&& other) noexcept {
  if (this != &other) {
    // The old mapping goes first: munmap needs the address and size overwritten below.
    Unmap();
    fd_ = std::move(other.fd_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

SharedMemory::~SharedMemory() { Unmap(); }

void SharedMemory::Unmap() noexcept {
  if (data_) munmap(data_, size_);
  data_ = nullptr;
  size_ = 0;
}

}  // namespace orvex
