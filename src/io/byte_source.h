#pragma once

#include <cstdint>
#include <span>

namespace orvex {

// Where the bytes of a picture file come from, read a range at a time, so that a decoder
// reads only what its headers say the picture needs.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::uint64_t size() const = 0;
  // Fills `into` with the bytes from `offset` on; offset + into.size() <= size(). Throws
  // orvex::Error when the bytes cannot be read.
  virtual void ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) const = 0;
};

// The bytes of a file already in memory.
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint64_t size() const override { return bytes_.size(); }
  void ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) const override;

 private:
  std::span<const std::uint8_t> bytes_;
};

}  // namespace orvex
