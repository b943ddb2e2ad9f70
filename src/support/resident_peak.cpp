#include "support/resident_peak.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <system_error>

namespace orvex {
namespace {

// Often enough for the stages of a job, which allocate their planes and hold them for
// at least tens of milliseconds; seldom enough to cost nothing measurable.
constexpr std::chrono::milliseconds kSamplePeriod{5};

}  // namespace

std::optional<std::size_t> ResidentBytesNow() {
  // statm: the sizes in pages; the second is the resident set. A plain read, no stream:
  // it is read hundreds of times a second.
  const int descriptor = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return std::nullopt;
  char text[128];
  ssize_t length;
  do {
    length = ::read(descriptor, text, sizeof text - 1);
  } while (length < 0 && errno == EINTR);
  ::close(descriptor);
  if (length <= 0) return std::nullopt;
  text[length] = '\0';
  char* end = nullptr;
  std::strtoull(text, &end, 10);
  const unsigned long long pages = std::strtoull(end, &end, 10);
  const long page_size = ::sysconf(_SC_PAGESIZE);
  if (page_size <= 0) return std::nullopt;
  return static_cast<std::size_t>(pages) * static_cast<std::size_t>(page_size);
}

ResidentPeakSampler::ResidentPeakSampler() {
  Sample();
  try {
    sampler_ = std::thread([this] {
      std::unique_lock lock(mutex_);
      while (!stop_.wait_for(lock, kSamplePeriod, [this] { return stopping_; })) {
        lock.unlock();
        Sample();
        lock.lock();
      }
    });
  } catch (const std::system_error&) {
    // No thread to be had: the samples at the start and at each reading remain.
  }
}

ResidentPeakSampler::~ResidentPeakSampler() {
  if (!sampler_.joinable()) return;
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stop_.notify_one();
  sampler_.join();
}

void ResidentPeakSampler::Sample() {
  const std::optional<std::size_t> now = ResidentBytesNow();
  if (!now) return;
  std::size_t peak = peak_.load();
  while (*now > peak && !peak_.compare_exchange_weak(peak, *now)) {
  }
  known_.store(true);
}

std::optional<std::size_t> ResidentPeakSampler::Peak() {
  Sample();
  if (!known_.load()) return std::nullopt;
  return peak_.load();
}

}  // namespace orvex
