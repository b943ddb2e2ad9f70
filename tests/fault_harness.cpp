#include "fault_harness.h"

#include "cli_runner.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "test_images.h"

extern char** environ;

namespace orvex::testing {
namespace {

std::uint64_t StatusKilobytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field + ":", 0) == 0) return std::stoull(line.substr(field.size() + 1));
  throw std::runtime_error("/proc/self/status has no " + field);
}

[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

std::filesystem::path FreshDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "orvex-mount-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) Fail("mkdtemp");
  return pattern;
}

// Drains both pipes together so that neither can fill up and stall the child; standard
// output is closed once `out_limit` bytes of it have been read.
void Drain(int out_fd, int err_fd, std::string& out, std::string& err, std::optional<std::size_t> out_limit) {
  std::array<pollfd, 2> fds{{{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}}};
  std::array<std::string*, 2> sinks{&out, &err};
  int open_fds = 2;
  char buffer[4096];
  while (open_fds > 0) {
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      Fail("poll");
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      std::size_t wanted = sizeof buffer;
      if (i == 0 && out_limit) wanted = std::min(wanted, *out_limit - out.size());
      const ssize_t n = read(fds[i].fd, buffer, wanted);
      if (n > 0) sinks[i]->append(buffer, static_cast<std::size_t>(n));
      const bool enough = i == 0 && out_limit && out.size() >= *out_limit;
      if (enough || n == 0 || (n < 0 && errno != EINTR)) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_fds;
      }
    }
  }
}

}  // namespace

std::string Describe(const ChildOutcome& run) {
  return "exit " + std::to_string(run.exit_code) + ", signal " + std::to_string(run.signal) +
         "\nstdout:\n" + run.out + "\nstderr:\n" + run.err;
}

std::uint64_t AddressSpaceGrowth(const std::function<void()>& work) {
  const std::uint64_t before = StatusKilobytes("VmSize");
  work();
  const std::uint64_t peak = StatusKilobytes("VmPeak");
  return peak > before ? (peak - before) * 1024 : 0;
}

std::optional<std::pair<uid_t, gid_t>> NobodyIds() {
  if (geteuid() != 0) return std::nullopt;
  const passwd* nobody = getpwnam("nobody");
  if (nobody == nullptr) return std::nullopt;
  return std::make_pair(nobody->pw_uid, nobody->pw_gid);
}

ChildOutcome RunCliLimited(const std::vector<std::string>& arguments, const ChildLimits& limits) {
  const auto nobody = limits.as_nobody ? NobodyIds() : std::nullopt;
  if (limits.as_nobody && !nobody) throw std::runtime_error("cannot run as nobody without root");
  // Everything the child needs is prepared before fork: after it only async-signal-safe
  // calls are allowed.
  std::vector<std::string> argv_text{ORVEX_CLI_PATH};
  argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text;
  for (char** e = environ; *e != nullptr; ++e)
    if (PassesToTheCli(*e)) env_text.emplace_back(*e);
  env_text.emplace_back("LC_ALL=C");
  std::vector<char*> env;
  for (std::string& e : env_text) env.push_back(e.data());
  env.push_back(nullptr);

  int out_pipe[2], err_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) Fail("pipe2");
  const pid_t pid = fork();
  if (pid < 0) Fail("fork");
  if (pid == 0) {
    dup2(out_pipe[1], STDOUT_FILENO);
    dup2(err_pipe[1], STDERR_FILENO);
    struct sigaction action {};
    action.sa_handler = limits.ignore_file_size_signal ? SIG_IGN : SIG_DFL;
    sigaction(SIGXFSZ, &action, nullptr);
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    const auto limit = [](int resource, const std::optional<rlim_t>& value) {
      if (!value) return;
      const rlimit both{*value, *value};
      setrlimit(resource, &both);
    };
    limit(RLIMIT_FSIZE, limits.file_size);
    limit(RLIMIT_AS, limits.address_space);
    limit(RLIMIT_NPROC, limits.processes);
    if (nobody && (setgroups(0, nullptr) != 0 || setgid(nobody->second) != 0 || setuid(nobody->first) != 0))
      _exit(126);
    execve(argv[0], argv.data(), env.data());
    _exit(127);
  }
  close(out_pipe[1]);
  close(err_pipe[1]);
  ChildOutcome outcome;
  Drain(out_pipe[0], err_pipe[0], outcome.out, outcome.err, limits.stdout_bytes);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) Fail("waitpid");
  outcome.exited = WIFEXITED(status);
  outcome.exit_code = outcome.exited ? WEXITSTATUS(status) : -1;
  outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return outcome;
}

TmpfsMount::TmpfsMount(std::uint64_t bytes) : path_(FreshDirectory()) {
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
  if (mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
    const int error = errno;
    std::filesystem::remove(path_);
    errno = error;
    Fail("mount tmpfs on " + path_.string());
  }
}

TmpfsMount::~TmpfsMount() {
  umount2(path_.c_str(), MNT_DETACH);
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
}

bool TmpfsMount::Available() {
  if (geteuid() != 0) return false;
  try {
    TmpfsMount probe(4096);
    return true;
  } catch (const std::runtime_error&) {
    return false;
  }
}

void TmpfsMount::RemountReadOnly() {
  if (mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
    Fail("remount " + path_.string() + " read-only");
}

void FillFileSystem(const std::filesystem::path& filler) {
  const int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) Fail("open " + filler.string());
  const std::vector<char> block(4096, 'x');
  for (;;) {
    if (write(fd, block.data(), block.size()) >= 0) continue;
    if (errno == EINTR) continue;
    const int error = errno;
    close(fd);
    if (error == ENOSPC) return;
    errno = error;
    Fail("fill " + filler.string());
  }
}

std::vector<std::pair<std::string, std::vector<std::uint8_t>>> DirectorySnapshot(
    const std::filesystem::path& dir) {
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    files.emplace_back(entry.path().filename().string(),
                       entry.is_regular_file() ? ReadFile(entry.path()) : std::vector<std::uint8_t>{});
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace orvex::testing
