// The runner every test and benchmark starts orvex-cli with, on programs of the system
// whose behaviour is known: what the child gets, and what comes back.
#include "cli_process.h"

#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "test_images.h"

namespace orvex {
namespace {

using testing::ChildOutcome;
using testing::CliOptions;
using testing::RunCli;

CliOptions Running(const char* program) {
  CliOptions options;
  options.program = program;
  return options;
}

TEST(CliProcess, GivesTheChildItsInputFolderAndEnvironment) {
  CliOptions cat = Running("/bin/cat");
  cat.standard_input = std::string("two\nlines\n");
  EXPECT_EQ(RunCli({}, cat).out, "two\nlines\n");

  testing::TempDir dir;
  CliOptions pwd = Running("/bin/pwd");
  pwd.working_directory = dir.path();
  EXPECT_EQ(RunCli({}, pwd).out, std::filesystem::canonical(dir.path()).string() + "\n");

  // A scheduler's share of a list never passes on from this process; the locale and the
  // variables asked for do, over what this process has.
  ::setenv("SLURM_ARRAY_TASK_ID", "3", 1);
  ::setenv("ORVEX_RUNNER_PROBE", "outer", 1);
  CliOptions env = Running("/usr/bin/env");
  env.locale = "de_DE.UTF-8";
  env.variables = {{"ORVEX_RUNNER_PROBE", "inner"}};
  const ChildOutcome run = RunCli({}, env);
  ::unsetenv("SLURM_ARRAY_TASK_ID");
  ::unsetenv("ORVEX_RUNNER_PROBE");
  EXPECT_EQ(run.out.find("SLURM_ARRAY_TASK_ID"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("LC_ALL=de_DE.UTF-8\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("ORVEX_RUNNER_PROBE=inner\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("ORVEX_RUNNER_PROBE=outer"), std::string::npos) << run.out;
}

TEST(CliProcess, SaysHowTheChildEndedAndWhatItUsed) {
  CliOptions shell = Running("/bin/sh");
  const ChildOutcome failed = RunCli({"-c", "echo out; echo err >&2; exit 3"}, shell);
  EXPECT_TRUE(failed.exited);
  EXPECT_EQ(failed.exit_code, 3);
  EXPECT_EQ(failed.out, "out\n");
  EXPECT_EQ(failed.err, "err\n");

  const ChildOutcome killed = RunCli({"-c", "kill -TERM $$"}, shell);
  EXPECT_FALSE(killed.exited);
  EXPECT_EQ(killed.signal, SIGTERM);

  // A loop of the shell uses some CPU, and memory for its own program.
  const ChildOutcome busy = RunCli({"-c", "i=0; while [ $i -lt 200000 ]; do i=$((i + 1)); done"}, shell);
  EXPECT_TRUE(busy.exited && busy.exit_code == 0) << testing::Describe(busy);
  EXPECT_GT(busy.cpu_seconds, 0.0);
  EXPECT_GT(busy.peak_megabytes, 0.0);
  EXPECT_GT(busy.wall_seconds, 0.0);
}

// A hang becomes a failure: the child is killed when its time runs out.
TEST(CliProcess, KillsAChildWhoseTimeRunsOut) {
  CliOptions sleeper = Running("/bin/sleep");
  sleeper.timeout = std::chrono::milliseconds(200);
  const ChildOutcome run = RunCli({"60"}, sleeper);
  EXPECT_TRUE(run.timed_out);
  EXPECT_EQ(run.signal, SIGKILL);
}

// Output is read while the child runs: a test can act on a line before the end.
TEST(CliProcess, ShowsTheOutputAsItComes) {
  CliOptions shell = Running("/bin/sh");
  testing::CliProcess child({"-c", "echo ready; exec sleep 60"}, shell);
  ASSERT_TRUE(child.WaitForOutput("ready\n", std::chrono::seconds(30)));
  child.Signal(SIGTERM);
  const ChildOutcome run = child.Wait();
  EXPECT_EQ(run.signal, SIGTERM);
  EXPECT_EQ(run.out, "ready\n");
}

}  // namespace
}  // namespace orvex
