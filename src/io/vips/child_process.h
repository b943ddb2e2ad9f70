#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace orvex::vips_codec {

// A program run as a child process, which is killed if it still runs and reaped when this
// goes, however it goes: no process is left behind, running or as a zombie.
class ChildProcess {
 public:
  // A descriptor of this process passed to the child at the number `at` (3 or more).
  struct Passed {
    int fd;
    int at;
  };

  // Starts `program` (by its path, `arguments` after it, in `environment`) by
  // posix_spawn, never a bare fork: this process has libvips's threads and perhaps Qt's.
  // Its standard input and output are /dev/null, its standard error this process's, and
  // `passed` its only other descriptors. SIGINT, SIGTERM, SIGHUP and SIGQUIT are blocked
  // in it, so that a Ctrl-C meant for the run, which reaches the terminal's whole process
  // group, reaches this process only: it ends the child itself. It inherits this
  // process's limits. Throws std::system_error with the system's reason (a program that
  // cannot be run among them).
  ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
               const std::vector<std::string>& environment, const std::vector<Passed>& passed);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // How it ended: a wait status and what it used.
  struct Ending {
    int status = 0;
    rusage usage{};
  };

  // Kills it (SIGKILL) and reaps it.
  void Kill();
  // Waits for it to end and reaps it. Once.
  Ending Wait();

 private:
  pid_t pid_ = -1;  // -1 once reaped
};

}  // namespace orvex::vips_codec
