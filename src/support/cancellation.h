#pragma once

#include <atomic>

namespace orvex {

// Set from any thread (the window's close button, a test); long stages poll it.
class CancellationToken {
 public:
  CancellationToken() = default;
  // A part of a larger work that can be stopped alone: cancelled by its own Cancel and
  // whenever `outer` (which must outlive it) is. A run stops the picture it decodes ahead,
  // or the job it abandons, without stopping itself.
  explicit CancellationToken(const CancellationToken* outer) : outer_(outer) {}
  CancellationToken(const CancellationToken&) = delete;
  CancellationToken& operator=(const CancellationToken&) = delete;

  void Cancel() noexcept { cancelled_.store(true, std::memory_order_relaxed); }
  [[nodiscard]] bool IsCancelled() const noexcept {
    return cancelled_.load(std::memory_order_relaxed) || (outer_ && outer_->IsCancelled());
  }

 private:
  std::atomic<bool> cancelled_{false};
  const CancellationToken* outer_ = nullptr;
};

}  // namespace orvex
