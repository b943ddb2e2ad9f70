#include "io/vips/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "io/unique_fd.h"

namespace orvex::vips_codec {
namespace {

class SpawnActions {
 public:
  SpawnActions() { posix_spawn_file_actions_init(&actions_); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

class SpawnAttributes {
 public:
  SpawnAttributes() { posix_spawnattr_init(&attributes_); }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  posix_spawnattr_t* get() { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
};

[[noreturn]] void Refused(int error) { throw std::system_error(error, std::generic_category(), "posix_spawn"); }

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::vector<std::string>& environment, const std::vector<Passed>& passed) {
  int after_passed = 3;
  for (const Passed& p : passed) after_passed = std::max(after_passed, p.at + 1);
  // Each descriptor is first copied above every number it is passed at, so that putting
  // one in place never overwrites another before it is placed (a descriptor may be 0 to 2
  // in a process whose standard streams were closed).
  std::vector<UniqueFd> lifted;
  SpawnActions actions;
  int failed = posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
  failed = failed ? failed : posix_spawn_file_actions_addopen(actions.get(), 1, "/dev/null", O_WRONLY, 0);
  for (const Passed& p : passed) {
    lifted.emplace_back(fcntl(p.fd, F_DUPFD_CLOEXEC, after_passed));
    if (!lifted.back()) Refused(errno);
    failed = failed ? failed : posix_spawn_file_actions_adddup2(actions.get(), lifted.back().get(), p.at);
  }
  // Whatever else this process has open, without close-on-exec or opened by another
  // thread meanwhile, stays here.
  failed = failed ? failed : posix_spawn_file_actions_addclosefrom_np(actions.get(), after_passed);
  if (failed) Refused(failed);

  SpawnAttributes attributes;
  sigset_t blocked;
  sigemptyset(&blocked);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&blocked, signal);
  failed = posix_spawnattr_setsigmask(attributes.get(), &blocked);
  failed = failed ? failed : posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSIGMASK);
  if (failed) Refused(failed);

  std::vector<std::string> words{program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<std::string> entries = environment;
  std::vector<char*> envp;
  for (std::string& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  // glibc's posix_spawn reports a failed exec too, as its result.
  failed = posix_spawn(&pid, program.c_str(), actions.get(), attributes.get(), argv.data(), envp.data());
  if (failed) Refused(failed);
  pid_ = pid;
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) Kill();
}

void ChildProcess::Kill() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  Wait();
}

ChildProcess::Ending ChildProcess::Wait() {
  Ending ending;
  if (pid_ <= 0) return ending;
  // A process whose SIGCHLD is ignored has its children reaped by the system: then
  // waiting fails (ECHILD) once the child has ended, and nothing is known of its end.
  while (wait4(pid_, &ending.status, 0, &ending.usage) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  return ending;
}

}  // namespace orvex::vips_codec
