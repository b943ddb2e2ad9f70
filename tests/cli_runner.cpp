/*
 * Runs the program at ORVEX_CLI_PATH as a child process and reports how it ended. Its constructor
 * forks with both output streams sent to temporary files, so a child with much to say never blocks
 * on a full pipe. Wait reaps the child and only then reads those files, which last until the
 * destructor removes them. Both RunCli overloads are a start followed at once by that Wait.
 */
#include "cli_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "test_images.h"

namespace orvex::testing {
namespace {

// A file that can't be opened gives an empty string.
std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

CliResult RunCli(const std::vector<std::string>& arguments, const std::string& locale) {
  CliEnvironment environment;
  environment.locale = locale;
  return RunCli(arguments, environment);
}

CliResult RunCli(const std::vector<std::string>& arguments, const CliEnvironment& environment) {
  BackgroundCli run(arguments, environment);
  return run.Wait();
}

BackgroundCli::BackgroundCli(const std::vector<std::string>& arguments, const CliEnvironment& environment) {
  // The process id and the counter keep names apart: process 812's second run writes
  // orvex-cli-812-1.out and .err.
  static int runs = 0;
  const std::string stem = (std::filesystem::temp_directory_path() /
                            ("orvex-cli-" + std::to_string(::getpid()) + "-" + std::to_string(runs++)))
                               .string();
  out_path_ = stem + ".out";
  err_path_ = stem + ".err";
  std::vector<std::string> argv_strings{ORVEX_CLI_PATH};
  argv_strings.insert(argv_strings.end(), arguments.begin(), arguments.end());
  std::vector<std::string> environment_strings;
  for (char** variable = environ; *variable; ++variable)
    if (PassesToTheCli(*variable)) environment_strings.emplace_back(*variable);
  environment_strings.push_back("LC_ALL=" + environment.locale);
  for (const auto& [name, value] : environment.variables) environment_strings.push_back(name + "=" + value);
  const std::string input = environment.standard_input_file.empty() ? "/dev/null" : environment.standard_input_file;

  // These pointers reach into the strings above, so neither string vector may change from here
  // until execve.
  std::vector<char*> argv, envp;
  for (std::string& a : argv_strings) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : environment_strings) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_ = ::fork();
  if (pid_ == 0) {
    const int in = ::open(input.c_str(), O_RDONLY);
    const int out = ::open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // _exit leaves the parent's copied stdio buffers unflushed; Wait reports this as exit code
    // 127.
    if (in < 0 || out < 0 || err < 0) ::_exit(127);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
}

BackgroundCli::~BackgroundCli() {
  if (pid_ > 0) {
    Kill();
    Wait();
  }
  std::error_code ignored;
  std::filesystem::remove(out_path_, ignored);
  std::filesystem::remove(err_path_, ignored);
}

void BackgroundCli::Kill() { Signal(SIGKILL); }

void BackgroundCli::Signal(int signal) {
  if (pid_ > 0) ::kill(pid_, signal);
}

CliResult BackgroundCli::Wait() {
  CliResult result;
  int status = 0;
  // Exit 3 gives 3; death by a signal gives -1, as does having no child to wait for.
  if (pid_ > 0 && ::waitpid(pid_, &status, 0) == pid_) result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // Once reaped, the id may be reused by the system, so Signal and the destructor must no longer
  // act on it.
  pid_ = -1;
  result.out = Slurp(out_path_);
  result.err = Slurp(err_path_);
  return result;
}

}  // namespace orvex::testing
