#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <thread>

namespace orvex {

// The most memory the process holds resident while the sampler lives: one job's peak in a
// run of many. A light thread of its own reads the resident size (/proc/self/statm) every
// few milliseconds. Unlike resetting the kernel's high-water mark, this leaves the
// process's own peak, which `time -v`, the shell and batch accounting read, as it is. A
// peak shorter than the period between samples can be missed. Where the system refuses
// the thread, the sizes at the start and at each Peak() are all it has.
class ResidentPeakSampler {
 public:
  ResidentPeakSampler();
  ~ResidentPeakSampler();
  ResidentPeakSampler(const ResidentPeakSampler&) = delete;
  ResidentPeakSampler& operator=(const ResidentPeakSampler&) = delete;

  // The peak so far, in bytes, the size now included; nothing where the system does not
  // tell the resident size.
  std::optional<std::size_t> Peak();

 private:
  void Sample();

  std::atomic<std::size_t> peak_{0};
  std::atomic<bool> known_{false};
  std::mutex mutex_;
  std::condition_variable stop_;
  bool stopping_ = false;  // guarded by mutex_
  std::thread sampler_;
};

// The resident size of the process now, in bytes; nothing where the system does not tell it.
std::optional<std::size_t> ResidentBytesNow();

}  // namespace orvex
