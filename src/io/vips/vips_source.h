#pragma once

#include <exception>
#include <memory>

#include <vips/vips8>

#include "io/byte_source.h"
#include "support/cancellation.h"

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

  // Where a stop fails the loader that reads through the source. libpng reads an
  // interlaced PNG whole, and libheif decodes a HEIF photo's tiles, inside one call that
  // no strip of the pipeline reaches, reading the file as they go: failing the reading
  // is how a stop ends them. libpng takes a failed read as an error. libheif asserts
  // that every seek and read succeeds once it has checked that the file is long enough
  // (a failed one aborts the process), and fails cleanly only when that check finds the
  // file too short: for it the check fails, never a read.
  enum class StopPoint { NextRead, NextSizeCheck };

  // While it lives, the reading stops at `point` once `cancel` is set.
  class StoppedReading {
   public:
    StoppedReading(std::shared_ptr<State> state, const CancellationToken& cancel, StopPoint point);
    ~StoppedReading();
    StoppedReading(const StoppedReading&) = delete;
    StoppedReading& operator=(const StoppedReading&) = delete;

   private:
    std::shared_ptr<State> state_;
  };
  [[nodiscard]] StoppedReading StopReadingOn(const CancellationToken& cancel, StopPoint point) const {
    return {state_, cancel, point};
  }

 private:
  std::shared_ptr<State> state_;
  vips::VSource source_;
};

}  // namespace orvex::vips_codec
