#pragma once

#include <atomic>
#include <functional>

#include <pybind11/pybind11.h>

#include "support/cancellation.h"

namespace orvex::python {

// Where work off the calling thread leaves how far it has got, 0 ... 1, for the calling
// thread to pass on.
class ProgressMailbox {
 public:
  void Post(double fraction) noexcept { latest_.store(fraction, std::memory_order_relaxed); }
  double Latest() const noexcept { return latest_.load(std::memory_order_relaxed); }

 private:
  std::atomic<double> latest_{0.0};
};

// Returns whether it did its work: false when it failed in a way it reports itself.
using Work = std::function<bool(const CancellationToken& cancel, ProgressMailbox& progress)>;

// Runs `work` on a thread of its own while the calling thread, which holds the GIL, waits
// for it in short slices without it: other Python threads run meanwhile. Between slices
// the calling thread runs Python's signal handlers (Ctrl-C's KeyboardInterrupt) and calls
// `progress` (a callable or None) with 0.0, each new fraction, then 1.0 when the work was
// done; an
// exception from either cancels the work through its token, waits for it to stop and
// propagates. What `work` throws is thrown here, on the calling thread.
void RunInBackground(const Work& work, const pybind11::object& progress);

}  // namespace orvex::python
