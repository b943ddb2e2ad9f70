#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

// Runs the built orvex-cli (or another program) as a child process, for the tests and
// the benchmarks alike: the one place that forks and execs it.
namespace orvex::testing {

// Limits of the system applied in the child before it starts the program. Core dumps
// are always off: a test that makes the program crash does not want a core file.
struct ResourceLimits {
  std::optional<rlim_t> address_space;  // RLIMIT_AS, bytes
  // RLIMIT_FSIZE: a write beyond it kills the process with SIGXFSZ, or fails with EFBIG
  // when the signal is ignored, as a parent that ignores it passes it on.
  std::optional<rlim_t> file_size;
  bool ignore_file_size_signal = false;
  std::optional<rlim_t> processes;  // RLIMIT_NPROC; binds only an ordinary user
};

// Where one of the child's output streams goes.
enum class Stream {
  Captured,   // into the outcome, read as the child writes
  Discarded,  // /dev/null
  Inherited,  // this process's own
};

struct CliOptions {
  std::filesystem::path program;  // empty: the built orvex-cli
  // LC_ALL. The rest of the environment is this process's, less a scheduler's share of a
  // list (SLURM_*, JOB_COMPLETION_INDEX, ORVEX_SHARD_COUNT), which would make a run
  // started inside a Slurm array or an indexed job take a part of its images.
  std::string locale = "C";
  std::vector<std::pair<std::string, std::string>> variables;  // set on top of that
  std::filesystem::path working_directory;                     // empty: this process's
  std::optional<std::string> standard_input;                   // its text; none: /dev/null
  ResourceLimits limits;
  std::optional<std::pair<uid_t, gid_t>> user;  // run as this user and group (needs root)
  // Standard input, output and error on a new pseudo-terminal, as a user's shell gives
  // them; its output is the outcome's `out`. The streams below then do not apply.
  bool terminal = false;
  Stream standard_output = Stream::Captured;
  Stream standard_error = Stream::Captured;
  // Standard output is closed after this many bytes, as `| head -c N` does.
  std::optional<std::size_t> stdout_bytes;
  // Killed with SIGKILL when still running after this long; the outcome says so.
  std::optional<std::chrono::milliseconds> timeout;
};

struct ChildOutcome {
  bool exited = false;  // false: ended by `signal`
  int exit_code = -1;
  int signal = 0;
  bool timed_out = false;
  std::string out;
  std::string err;
  double wall_seconds = 0;  // from its start to its end
  double cpu_seconds = 0;   // user and system time of all its threads
  // Its peak resident memory as the kernel counts it (ru_maxrss), which starts from what
  // the starting process had resident when it forked: start runs from a small process.
  double peak_megabytes = 0;
  std::chrono::steady_clock::time_point ended;
};

// The orvex-cli of the build tree the running program belongs to. The suites and the
// benchmarks sit one folder below the tree's root and the command line in src/cli, so a
// sanitized tree's suites run its sanitized command line, whoever compiled their code.
std::filesystem::path BuiltCli();

// The exit, the signal and both streams, for a failed assertion's message.
std::string Describe(const ChildOutcome& run);

// A file descriptor, closed when it goes.
class OwnedFd {
 public:
  OwnedFd() = default;
  explicit OwnedFd(int fd) : fd_(fd) {}
  ~OwnedFd() { Reset(); }
  OwnedFd(OwnedFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  OwnedFd& operator=(OwnedFd&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  int get() const { return fd_; }
  void Reset();

 private:
  int fd_ = -1;
};

// The child running: started by the constructor, its output read as it comes by a
// thread of its own, so that a full pipe never stalls it. The destructor kills it when
// it still runs and waits for it.
class CliProcess {
 public:
  explicit CliProcess(const std::vector<std::string>& arguments, const CliOptions& options = {});
  ~CliProcess();
  CliProcess(const CliProcess&) = delete;
  CliProcess& operator=(const CliProcess&) = delete;

  void Signal(int signal);  // nothing once the child has ended
  void Kill();              // SIGKILL: the run ends wherever it is

  // Waits until the captured standard output holds `text`; false when the child ended or
  // `limit` passed first.
  bool WaitForOutput(std::string_view text, std::chrono::milliseconds limit);

  // Waits for the end of the child and of its output.
  ChildOutcome Wait();

 private:
  void Collect();

  pid_t pid_ = -1;
  OwnedFd pidfd_;
  OwnedFd out_;  // this process's ends of the captured streams (the terminal's for both)
  OwnedFd err_;
  std::optional<std::size_t> stdout_bytes_;
  std::optional<std::chrono::steady_clock::time_point> deadline_;
  std::chrono::steady_clock::time_point started_;

  std::mutex mutex_;
  std::condition_variable changed_;
  ChildOutcome outcome_;  // guarded by mutex_ while the collector runs
  bool ended_ = false;    // the child has been reaped
  bool streams_done_ = false;
  std::thread collector_;
};

// Runs the child to its end.
ChildOutcome RunCli(const std::vector<std::string>& arguments, const CliOptions& options = {});

}  // namespace orvex::testing
