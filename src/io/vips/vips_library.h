#pragma once

#include <string>

namespace orvex::vips_codec {

// libvips is process-global: one initialisation, one operation cache, one error buffer,
// one thread pool. This makes sure it has started, once per process on the first call,
// with its operation cache off (each photo is decoded once; a cache would only hold its
// memory and its file), every file loader blocked but those of the formats Orvex reads,
// and its log messages kept from the terminal. Throws orvex::Error when it cannot start.
void RequireVips();

// What libvips reported for the call that just failed, on one line, and clears it.
std::string TakeVipsError();

// Forgets what libvips reported so far: its error buffer is global and keeps the
// complaints of calls that recovered, which must not be blamed on the next failure.
void ClearVipsError();

// Releases, when it goes, what libvips keeps for the calling thread between calls: the
// batch's thread may wait long for the next photo.
class ThreadBuffersRelease {
 public:
  ThreadBuffersRelease() = default;
  ~ThreadBuffersRelease();
  ThreadBuffersRelease(const ThreadBuffersRelease&) = delete;
  ThreadBuffersRelease& operator=(const ThreadBuffersRelease&) = delete;
};

}  // namespace orvex::vips_codec
