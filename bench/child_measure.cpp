/*
 * Forks a child for one job and gets its result back through a pipe, while CPU time and peak
 * memory come from the kernel's accounting when the child is reaped.
 */
#include "child_measure.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvex::bench {

std::optional<ChildMeasurement> MeasureInChild(const std::function<double()>& job) {
  int channel[2];
  if (pipe(channel) != 0) return std::nullopt;
  const pid_t child = fork();
  if (child < 0) {
    close(channel[0]);
    close(channel[1]);
    return std::nullopt;
  }
  if (child == 0) {
    close(channel[0]);
    const double seconds = job();
    const bool sent = write(channel[1], &seconds, sizeof seconds) == sizeof seconds;
    // _exit skips the exit handlers and stdio buffers inherited from the parent, whose pending
    // output would otherwise appear twice.
    _exit(sent ? 0 : 1);
  }
  // With this copy open, read would wait forever for a child that died without writing.
  close(channel[1]);
  double seconds = 0;
  const bool received = read(channel[0], &seconds, sizeof seconds) == sizeof seconds;
  close(channel[0]);
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) return std::nullopt;
  if (!received || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  const auto to_seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
  return ChildMeasurement{seconds, to_seconds(usage.ru_utime) + to_seconds(usage.ru_stime),
                          static_cast<double>(usage.ru_maxrss) / 1024.0};
}

}  // namespace orvex::bench
