#pragma once

#include <functional>
#include <optional>

namespace orvex::bench {

struct ChildMeasurement {
  double seconds = 0;         // what the job reported: the time of its timed part
  double cpu_seconds = 0;      // user and system time of all the child's threads
  double peak_megabytes = 0;  // the child's peak resident memory, everything it touched
};

// Runs `job` in a forked child so that each run's peak memory is measured on its own
// (getrusage of the child). Empty when the child fails. Call it while the process has
// a single thread.
std::optional<ChildMeasurement> MeasureInChild(const std::function<double()>& job);

}  // namespace orvex::bench
