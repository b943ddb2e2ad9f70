#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvex::testing {

struct CliResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Whether the variable `entry` ("NAME=value") of the tests' own environment passes on to
// a run of orvex-cli: not the locale, which each run sets, nor a scheduler's share of a
// list, which would make a run inside a Slurm array take a part of its images.
inline bool PassesToTheCli(std::string_view entry) {
  const std::string_view name = entry.substr(0, entry.find('='));
  return name != "LC_ALL" && !name.starts_with("SLURM_") && name != "JOB_COMPLETION_INDEX" &&
         name != "ORVEX_SHARD_COUNT";
}

// What the built orvex-cli runs with besides its arguments. It never inherits a
// scheduler's share of a list (SLURM_ARRAY_TASK_ID, JOB_COMPLETION_INDEX) from the tests'
// own environment; standard input is empty unless a file is named.
struct CliEnvironment {
  std::string locale = "C";  // LC_ALL
  std::vector<std::pair<std::string, std::string>> variables;
  std::string standard_input_file;
};

// Runs the built orvex-cli with `arguments` and collects its exit code and both output
// streams.
CliResult RunCli(const std::vector<std::string>& arguments, const std::string& locale = "C");
CliResult RunCli(const std::vector<std::string>& arguments, const CliEnvironment& environment);

// A run of the built orvex-cli in the background, its output streams in files; killed
// and waited for by the destructor when it still runs.
class BackgroundCli {
 public:
  BackgroundCli(const std::vector<std::string>& arguments, const CliEnvironment& environment);
  ~BackgroundCli();
  BackgroundCli(const BackgroundCli&) = delete;
  BackgroundCli& operator=(const BackgroundCli&) = delete;

  void Kill();  // SIGKILL: the run ends wherever it is
  void Signal(int signal);
  CliResult Wait();

 private:
  int pid_ = -1;
  std::string out_path_;
  std::string err_path_;
};

}  // namespace orvex::testing
