#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "io/picture_extras.h"

namespace orvex::vips_codec {

// What the photo codec and its worker process (photo_worker.h) say to each other, in
// this machine's byte order: both are built together and run on one machine.

// A message written field by field.
class MessageWriter {
 public:
  void U8(std::uint8_t value) { Raw(&value, sizeof value); }
  void U32(std::uint32_t value) { Raw(&value, sizeof value); }
  void I32(std::int32_t value) { Raw(&value, sizeof value); }
  void U64(std::uint64_t value) { Raw(&value, sizeof value); }
  void F64(double value) { Raw(&value, sizeof value); }  // bit for bit
  void Bytes(std::span<const std::uint8_t> bytes) {
    U64(bytes.size());
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  }
  void Text(const std::string& text) {
    Bytes(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  }

  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  std::vector<std::uint8_t> Take() { return std::move(bytes_); }

 private:
  void Raw(const void* value, std::size_t size);

  std::vector<std::uint8_t> bytes_;
};

// A message read field by field, in the order it was written. Throws orvex::Error when
// it ends before a field does.
class MessageReader {
 public:
  explicit MessageReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::uint8_t U8() { return Fixed<std::uint8_t>(); }
  std::uint32_t U32() { return Fixed<std::uint32_t>(); }
  std::int32_t I32() { return Fixed<std::int32_t>(); }
  std::uint64_t U64() { return Fixed<std::uint64_t>(); }
  double F64() { return Fixed<double>(); }
  std::vector<std::uint8_t> Bytes();
  std::string Text();
  // What is left, not copied.
  std::span<const std::uint8_t> Rest() {
    const std::span<const std::uint8_t> rest = bytes_.subspan(at_);
    at_ = bytes_.size();
    return rest;
  }
  bool AtEnd() const { return at_ == bytes_.size(); }

 private:
  template <typename Value>
  Value Fixed() {
    Value value;
    Read(&value, sizeof value);
    return value;
  }
  void Read(void* into, std::size_t size);

  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

// Everything of `extras` but the alpha plane, which travels in shared memory.
void WriteExtras(MessageWriter& to, const PictureExtras& extras);
void ReadExtras(MessageReader& from, PictureExtras& extras);

}  // namespace orvex::vips_codec
