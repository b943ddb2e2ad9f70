#pragma once

#include <exception>
#include <memory>

#include <vips/vips8>

#include "io/byte_source.h"

namespace orvex::vips_codec {

// A libvips source reading through one of our ByteSources, so that a photo is read the
// way a bitmap is (a regular file opened by its path's own bytes, read with pread) and
// the fuzz target can feed bytes from memory the same way. libvips calls back from C:
// a read that fails is remembered here and reported by ThrowIfReadFailed() once the
// libvips call has returned, as the Error our file gave.
class SourceOverBytes {
 public:
  explicit SourceOverBytes(std::shared_ptr<const ByteSource> bytes);

  vips::VSource source() const { return source_; }
  // Rethrows the failure of a read, if one failed.
  void ThrowIfReadFailed() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
  vips::VSource source_;
};

}  // namespace orvex::vips_codec
