/*
 * A block has one of two owners, the huge-page mapping or calloc, and mapping_.data() tells
 * Release which one applies.
 */
#include "planes/zeroed_memory.h"

#include <cstdlib>
#include <new>
#include <utility>

namespace orvex {

ZeroedMemory::ZeroedMemory(std::size_t bytes) {
  if (bytes >= HugePageMapping::kSmallest) {
    mapping_ = HugePageMapping(bytes);
    data_ = mapping_.data();
    // A large request whose mapping gives no memory falls through to calloc.
    if (data_) return;
  }
  // Zero bytes leave data_ null, as calloc(0) may return null and look like a failure.
  if (bytes == 0) return;
  data_ = std::calloc(bytes, 1);
  if (!data_) throw std::bad_alloc();
}

ZeroedMemory::ZeroedMemory(ZeroedMemory&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), mapping_(std::move(other.mapping_)) {}

ZeroedMemory& ZeroedMemory::operator=(ZeroedMemory&& other) noexcept {
  if (this != &other) {
    Release();
    data_ = std::exchange(other.data_, nullptr);
    mapping_ = std::move(other.mapping_);
  }
  return *this;
}

ZeroedMemory::~ZeroedMemory() { Release(); }

void ZeroedMemory::Release() noexcept {
  if (data_ && !mapping_.data()) std::free(data_);
  data_ = nullptr;
  mapping_ = HugePageMapping();
}

}  // namespace orvex
