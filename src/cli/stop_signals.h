#pragma once

#include <atomic>
#include <thread>

#include "support/cancellation.h"

namespace orvex::cli {

// Turns SIGINT and SIGTERM (Ctrl-C, scancel, a pod's termination) into a cancellation of
// the run: the image in progress stops at its next step and its result is not written, so
// no temporary file is left even where the file system gives it a name, and the report
// says where the run stopped. Blocks the two signals in the calling thread, and so in
// every thread started after it: construct it first in main. A watcher thread takes them;
// where the system refuses it a thread, the signals end the process at once as before.
class StopSignals {
 public:
  explicit StopSignals(CancellationToken& cancel);
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // The signal that stopped the run; 0 while none came.
  int received() const { return received_.load(); }

 private:
  std::atomic<int> received_{0};
  std::atomic<bool> ending_{false};
  std::thread watcher_;
};

}  // namespace orvex::cli
