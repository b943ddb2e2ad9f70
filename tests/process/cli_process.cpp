#include "cli_process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace orvex::testing {
namespace {

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

// Whether the variable `entry` ("NAME=value") of this process's environment passes on to
// the child: not the locale, which each run sets, nor a scheduler's share of a list, nor
// what the options set themselves.
bool PassesOn(std::string_view entry, const CliOptions& options) {
  const std::string_view name = entry.substr(0, entry.find('='));
  if (name == "LC_ALL" || name.starts_with("SLURM_") || name == "JOB_COMPLETION_INDEX" ||
      name == "ORVEX_SHARD_COUNT")
    return false;
  for (const auto& [set, value] : options.variables)
    if (name == set) return false;
  return true;
}

std::vector<std::string> ChildEnvironment(const CliOptions& options) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry)
    if (PassesOn(*entry, options)) entries.emplace_back(*entry);
  entries.push_back("LC_ALL=" + options.locale);
  for (const auto& [name, value] : options.variables) entries.push_back(name + "=" + value);
  return entries;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

OwnedFd OpenNull(int flags) {
  OwnedFd fd(open("/dev/null", flags | O_CLOEXEC));
  if (fd.get() < 0) Fail("open /dev/null");
  return fd;
}

// The text as a descriptor read from its start: a memory file, which needs no writer
// beside the child however long the text.
OwnedFd StandardInput(const std::optional<std::string>& text) {
  if (!text) return OpenNull(O_RDONLY);
  OwnedFd fd(memfd_create("orvex-cli-input", MFD_CLOEXEC));
  if (fd.get() < 0) Fail("memfd_create");
  for (std::size_t written = 0; written < text->size();) {
    const ssize_t n = write(fd.get(), text->data() + written, text->size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Fail("write the standard input");
    written += static_cast<std::size_t>(n);
  }
  if (lseek(fd.get(), 0, SEEK_SET) != 0) Fail("lseek");
  return fd;
}

// The descriptors of one of the child's output streams: the one it writes to (none: this
// process's own) and, when captured, the one this process reads.
struct StreamEnds {
  OwnedFd child;
  OwnedFd parent;
};

StreamEnds OutputStream(Stream stream) {
  StreamEnds ends;
  if (stream == Stream::Discarded) ends.child = OpenNull(O_WRONLY);
  if (stream == Stream::Captured) {
    int pipe_ends[2];
    if (pipe2(pipe_ends, O_CLOEXEC) != 0) Fail("pipe2");
    ends.parent = OwnedFd(pipe_ends[0]);
    ends.child = OwnedFd(pipe_ends[1]);
  }
  return ends;
}

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; }

void SendSignal(const OwnedFd& pidfd, int signal) { syscall(SYS_pidfd_send_signal, pidfd.get(), signal, nullptr, 0); }

// What the child does between fork and exec: only calls that are safe after a fork of a
// process with threads. `out` and `err` below 0 stay this process's own.
[[noreturn]] void BecomeTheProgram(const CliOptions& options, int in, int out, int err, int terminal, char** argv,
                                   char** envp) {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction action {};
  action.sa_handler = options.limits.ignore_file_size_signal ? SIG_IGN : SIG_DFL;
  sigaction(SIGXFSZ, &action, nullptr);
  if (terminal >= 0) {
    if (setsid() < 0 || ioctl(terminal, TIOCSCTTY, 0) != 0) _exit(125);
    in = out = err = terminal;
  }
  if (dup2(in, STDIN_FILENO) < 0 || (out >= 0 && dup2(out, STDOUT_FILENO) < 0) ||
      (err >= 0 && dup2(err, STDERR_FILENO) < 0))
    _exit(125);
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  const auto limit = [](int resource, const std::optional<rlim_t>& value) {
    if (!value) return;
    const rlimit both{*value, *value};
    if (setrlimit(resource, &both) != 0) _exit(125);
  };
  limit(RLIMIT_FSIZE, options.limits.file_size);
  limit(RLIMIT_AS, options.limits.address_space);
  limit(RLIMIT_NPROC, options.limits.processes);
  if (!options.working_directory.empty() && chdir(options.working_directory.c_str()) != 0) _exit(125);
  if (options.user &&
      (setgroups(0, nullptr) != 0 || setgid(options.user->second) != 0 || setuid(options.user->first) != 0))
    _exit(126);
  execve(argv[0], argv, envp);
  _exit(127);
}

}  // namespace

void OwnedFd::Reset() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

std::string Describe(const ChildOutcome& run) {
  return "exit " + std::to_string(run.exit_code) + ", signal " + std::to_string(run.signal) +
         (run.timed_out ? ", killed when its time ran out" : "") + "\nstdout:\n" + run.out + "\nstderr:\n" + run.err;
}

std::filesystem::path BuiltCli() {
  return std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "src" / "cli" / "orvex-cli";
}

CliProcess::CliProcess(const std::vector<std::string>& arguments, const CliOptions& options)
    : stdout_bytes_(options.stdout_bytes) {
  // Everything the child needs is made before the fork: after it, only calls that are
  // safe in a copy of a process with threads.
  std::vector<std::string> argv_text{options.program.empty() ? BuiltCli().string() : options.program.string()};
  argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
  std::vector<std::string> env_text = ChildEnvironment(options);
  std::vector<char*> argv = Pointers(argv_text);
  std::vector<char*> envp = Pointers(env_text);

  const OwnedFd in = StandardInput(options.standard_input);
  StreamEnds out, err;
  OwnedFd terminal;
  if (options.terminal) {
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) Fail("openpty");
    out.parent = OwnedFd(master);
    terminal = OwnedFd(slave);
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
  } else {
    out = OutputStream(options.standard_output);
    err = OutputStream(options.standard_error);
  }

  started_ = std::chrono::steady_clock::now();
  if (options.timeout) deadline_ = started_ + *options.timeout;
  pid_ = fork();
  if (pid_ < 0) Fail("fork");
  if (pid_ == 0)
    BecomeTheProgram(options, in.get(), out.child.get(), err.child.get(), terminal.get(), argv.data(), envp.data());

  out_ = std::move(out.parent);
  err_ = std::move(err.parent);
  // A descriptor of the process, not its number: a signal can never reach another
  // process that took the number after this one was reaped.
  pidfd_ = OwnedFd(static_cast<int>(syscall(SYS_pidfd_open, pid_, 0)));
  try {
    if (pidfd_.get() < 0) Fail("pidfd_open");
    collector_ = std::thread([this] { Collect(); });
  } catch (...) {
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    throw;
  }
}

CliProcess::~CliProcess() {
  if (collector_.joinable()) {
    Kill();
    collector_.join();
  }
}

void CliProcess::Signal(int signal) {
  std::lock_guard lock(mutex_);
  if (!ended_) SendSignal(pidfd_, signal);
}

void CliProcess::Kill() { Signal(SIGKILL); }

bool CliProcess::WaitForOutput(std::string_view text, std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, limit, [&] { return outcome_.out.find(text) != std::string::npos || streams_done_; });
  return outcome_.out.find(text) != std::string::npos;
}

ChildOutcome CliProcess::Wait() {
  if (collector_.joinable()) collector_.join();
  return outcome_;
}

// Reads both streams as they come and reaps the child when it ends, until the child has
// ended and its streams are closed; kills it when its time runs out.
void CliProcess::Collect() {
  const std::array<std::string*, 2> sinks{&outcome_.out, &outcome_.err};
  const std::array<OwnedFd*, 2> streams{&out_, &err_};
  bool reaped = false;
  while (!reaped || out_.get() >= 0 || err_.get() >= 0) {
    int wait_ms = -1;
    if (deadline_) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline_ - std::chrono::steady_clock::now());
      if (left.count() > 0) {
        wait_ms = static_cast<int>(left.count());
      } else if (reaped) {
        // Ended, but something else holds its streams open: what came is what there is.
        break;
      } else {
        SendSignal(pidfd_, SIGKILL);
        std::lock_guard lock(mutex_);
        outcome_.timed_out = true;
        deadline_.reset();
      }
    }
    std::array<pollfd, 3> fds{{{reaped ? -1 : pidfd_.get(), POLLIN, 0}, {out_.get(), POLLIN, 0}, {err_.get(), POLLIN, 0}}};
    if (poll(fds.data(), fds.size(), wait_ms) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[0].fd >= 0 && fds[0].revents != 0) {
      int status = 0;
      rusage usage{};
      pid_t reaped_pid = -1;
      do reaped_pid = wait4(pid_, &status, 0, &usage);
      while (reaped_pid < 0 && errno == EINTR);
      const auto now = std::chrono::steady_clock::now();
      std::lock_guard lock(mutex_);
      outcome_.ended = now;
      outcome_.wall_seconds = std::chrono::duration<double>(now - started_).count();
      outcome_.exited = WIFEXITED(status);
      outcome_.exit_code = outcome_.exited ? WEXITSTATUS(status) : -1;
      outcome_.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
      outcome_.cpu_seconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
      outcome_.peak_megabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;
      ended_ = true;
      reaped = true;
    }
    for (std::size_t i = 0; i < streams.size(); ++i) {
      if (fds[i + 1].fd < 0 || fds[i + 1].revents == 0) continue;
      char buffer[4096];
      std::size_t wanted = sizeof buffer;
      if (i == 0 && stdout_bytes_) wanted = std::min(wanted, *stdout_bytes_ - outcome_.out.size());
      const ssize_t n = read(fds[i + 1].fd, buffer, wanted);
      if (n < 0 && errno == EINTR) continue;
      std::lock_guard lock(mutex_);
      if (n > 0) sinks[i]->append(buffer, static_cast<std::size_t>(n));
      // A terminal whose last user has gone reads as an error (EIO), not as an end.
      if (n <= 0 || (i == 0 && stdout_bytes_ && outcome_.out.size() >= *stdout_bytes_)) streams[i]->Reset();
      changed_.notify_all();
    }
  }
  std::lock_guard lock(mutex_);
  out_.Reset();
  err_.Reset();
  streams_done_ = true;
  changed_.notify_all();
}

ChildOutcome RunCli(const std::vector<std::string>& arguments, const CliOptions& options) {
  CliProcess child(arguments, options);
  return child.Wait();
}

}  // namespace orvex::testing
