#include "support/usable_processors.h"

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "support/parallel_tasks.h"
#include "test_images.h"

namespace orvex {
namespace {

namespace fs = std::filesystem;

void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

// The least quota from the process's own group up to the root, rounded up to whole
// processors, in either version of control groups.
TEST(ControlGroupProcessorQuota, IsTheLeastOfTheOwnGroupAndItsAncestors) {
  testing::TempDir dir;
  const fs::path hierarchy = dir / "cgroup";
  Write(dir / "v2", "0::/slurm/job_7/task_0\n");
  Write(hierarchy / "slurm" / "cpu.max", "max 100000\n");
  Write(hierarchy / "slurm" / "job_7" / "cpu.max", "250000 100000\n");  // 2.5 processors
  EXPECT_EQ(ControlGroupProcessorQuota(dir / "v2", hierarchy), 3);
  Write(hierarchy / "slurm" / "job_7" / "task_0" / "cpu.max", "50000 100000\n");
  EXPECT_EQ(ControlGroupProcessorQuota(dir / "v2", hierarchy), 1);

  Write(dir / "v1", "4:cpu,cpuacct:/kubepods/pod1\n2:memory:/kubepods/pod1\n");
  Write(hierarchy / "cpu" / "kubepods" / "cpu.cfs_quota_us", "-1\n");
  Write(hierarchy / "cpu" / "kubepods" / "cpu.cfs_period_us", "100000\n");
  EXPECT_EQ(ControlGroupProcessorQuota(dir / "v1", hierarchy), std::nullopt);
  Write(hierarchy / "cpu" / "kubepods" / "pod1" / "cpu.cfs_quota_us", "400000\n");
  Write(hierarchy / "cpu" / "kubepods" / "pod1" / "cpu.cfs_period_us", "100000\n");
  EXPECT_EQ(ControlGroupProcessorQuota(dir / "v1", hierarchy), 4);

  Write(dir / "none", "0::/\n");
  EXPECT_EQ(ControlGroupProcessorQuota(dir / "none", dir / "empty"), std::nullopt);
}

// A process confined to one processor (taskset, a cluster task's cpuset) runs one worker
// by default, however many the machine has.
TEST(UsableProcessors, FollowTheAffinityMask) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    if (sched_setaffinity(0, sizeof one, &one) != 0) _exit(2);
    _exit(UsableProcessors() == 1 && ThreadsFor(0) == 1 ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_GE(UsableProcessors(), 1);
}

}  // namespace
}  // namespace orvex
