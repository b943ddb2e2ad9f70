#pragma once

#include <string>

#include "io/byte_source.h"

namespace orvex {

// A regular file opened for reading by its path's own bytes (no conversion that an
// undecodable name could garble). Throws orvex::Error naming the file and the system's
// reason when it cannot be opened or is not a regular file: a pipe or a device would
// block the run or never end.
class InputFile final : public ByteSource {
 public:
  explicit InputFile(const std::string& path);
  ~InputFile() override;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  std::uint64_t size() const override { return size_; }
  void ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) const override;

 private:
  std::string path_;
  int descriptor_ = -1;
  std::uint64_t size_ = 0;
};

}  // namespace orvex
