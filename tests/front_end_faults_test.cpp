// Faults of the command line as a whole program: limits of the system it runs under, a
// reader that goes away, files and links that others prepared. Whatever happens, a job
// ends saved or failed with a message naming its file; the process never aborts.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli_process.h"
#include "fault_harness.h"
#include "sanitizer.h"
#include "test_images.h"

namespace orvex {
namespace {

namespace fs = std::filesystem;
using testing::ChildOutcome;
using testing::CliOptions;
using testing::RunCli;

using testing::kAddressSanitizer;

using testing::Contains;
using testing::Describe;
using testing::Quoted;

fs::path WritePhoto(const fs::path& path, int width, int height) {
  testing::WriteFile(path, testing::HandMadeBmp24(width, height, testing::PhotoLikePixels(width, height, 5)));
  return path;
}

// A job that ends either saved (exit 0, the result there) or failed (exit 1, a message
// naming the file, no result): never a signal, never an exception that escaped.
void ExpectSavedOrFailed(const ChildOutcome& run, const fs::path& source, const fs::path& result) {
  // The assertion leaves this helper only, not the calling test; it comes first because an exit
  // code means something only for a child that exited.
  ASSERT_TRUE(run.exited) << Describe(run);
  EXPECT_FALSE(Contains(run.err, "terminate called")) << Describe(run);
  if (run.exit_code == 0) {
    EXPECT_TRUE(fs::exists(result)) << Describe(run);
  } else {
    EXPECT_EQ(run.exit_code, 1) << Describe(run);
    EXPECT_TRUE(Contains(run.err, Quoted(source))) << Describe(run);
    // Holds only if no result was there before the run, so callers start from a fresh directory or
    // remove the earlier result.
    EXPECT_FALSE(fs::exists(result)) << Describe(run);
  }
}

TEST(FrontEndFaults, UnderAnyAddressSpaceLimitAJobIsSavedOrFailsNamingItsFile) {
  if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer cannot run under an address-space limit";
  testing::TempDir dir;
  // The exact engine on a smaller picture: its time grows with the square of the pixels.
  const struct {
    const char* engine;
    int width;
    int height;
  } cases[] = {{"exact", 120, 90}, {"spectral", 400, 300}};
  int saved = 0;
  int failed = 0;
  for (const auto& [engine, width, height] : cases) {
    const fs::path source = WritePhoto(dir / "photo.bmp", width, height);
    for (rlim_t megabytes = 60; megabytes <= 420; megabytes += 60) {
      SCOPED_TRACE(std::string(engine) + " under " + std::to_string(megabytes) + " MB");
      // Left in place, a result saved under one limit would make a later failed run look saved,
      // and would hide a success that wrote nothing.
      fs::remove(dir / testing::kDefaultResultName);
      CliOptions options;
      options.limits.address_space = megabytes << 20;
      const ChildOutcome run = RunCli({"--quiet", "--engine", engine, source.string()}, options);
      ExpectSavedOrFailed(run, source, dir / testing::kDefaultResultName);
      (run.exit_code == 0 ? saved : failed) += 1;
    }
  }
  // The sweep reaches from too little to enough.
  EXPECT_GT(saved, 0);
  // Unless both outcomes occur, the helper has checked only one of its branches. The counts run
  // over the two engines together.
  EXPECT_GT(failed, 0);
}

// Each thread reserves address space for its stack: at a common default of 8 MB, 32 threads take
// 256 MB of the 400. Either outcome passes, as long as a refusal is an ordinary failure.
TEST(FrontEndFaults, ManyThreadsUnderALimitAreRefusedOrRun) {
  if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer cannot run under an address-space limit";
  testing::TempDir dir;
  const fs::path source = WritePhoto(dir / "photo.bmp", 300, 200);
  CliOptions options;
  options.limits.address_space = rlim_t{400} << 20;
  ExpectSavedOrFailed(RunCli({"--quiet", "--threads", "32", source.string()}, options), source,
                      dir / testing::kDefaultResultName);
}

TEST(FrontEndFaults, AProcessLimitLeavesFewerThreadsToDoTheWork) {
  if (kAddressSanitizer) GTEST_SKIP() << "the leak checker needs a thread of its own when the process ends";
  // RLIMIT_NPROC binds an ordinary user only: root runs the program as nobody.
  const bool root = geteuid() == 0;
  if (root && !testing::NobodyIds()) GTEST_SKIP() << "no user nobody to run as";
  testing::TempDir dir;
  // The directory belongs to whoever runs the test, so under root the user nobody could not create
  // the result in it without this.
  fs::permissions(dir.path(), fs::perms::all);
  const fs::path source = WritePhoto(dir / "photo.bmp", 300, 200);
  CliOptions options;
  // The system counts threads as well as processes against this limit, and the program's main
  // thread already uses up the one, so starting a further thread fails.
  options.limits.processes = 1;
  if (root) options.user = testing::NobodyIds();
  const ChildOutcome run = RunCli({"--quiet", "--threads", "4", source.string()}, options);
  EXPECT_EQ(run.exit_code, 0) << Describe(run);
  EXPECT_TRUE(fs::exists(dir / testing::kDefaultResultName));
}

TEST(FrontEndFaults, AReaderThatStopsEarlyDoesNotStopTheWork) {
  testing::TempDir dir;
  const fs::path first = WritePhoto(dir / "photo.bmp", 60, 40);
  const fs::path second = WritePhoto(dir / "other.bmp", 60, 40);
  CliOptions options;
  options.stdout_bytes = 30;  // "Starting computation...", then the pipe is gone
  // Not quiet, so that there is output to lose, and with two files, so that work remains after the
  // pipe closes. Writing to a pipe without a reader raises SIGPIPE, which by default kills the
  // process.
  const ChildOutcome run = RunCli({first.string(), second.string()}, options);
  EXPECT_TRUE(run.exited) << Describe(run);
  EXPECT_EQ(run.exit_code, 0) << Describe(run);
  EXPECT_TRUE(fs::exists(dir / testing::kDefaultResultName));
  EXPECT_TRUE(fs::exists(dir / "other_FI_SLOPE_5_WPGW_SS_0.01.bmp"));
}

TEST(FrontEndFaults, AResultPathThatIsALinkIsReplacedNeverWrittenThrough) {
  testing::TempDir dir;
  const std::vector<std::uint8_t> thesis{'m', 'y', ' ', 't', 'h', 'e', 's', 'i', 's'};
  testing::WriteFile(dir / "thesis.txt", thesis);
  const fs::path source = WritePhoto(dir / "photo.bmp", 30, 20);
  fs::create_symlink(dir / "thesis.txt", dir / testing::kDefaultResultName);

  const ChildOutcome run = RunCli({"--quiet", source.string()});
  // Compared before the assertion on the exit code, so that the link's target is checked even if
  // the run failed.
  EXPECT_EQ(testing::ReadFile(dir / "thesis.txt"), thesis);
  ASSERT_EQ(run.exit_code, 0) << Describe(run);
  EXPECT_FALSE(fs::is_symlink(dir / testing::kDefaultResultName));
  EXPECT_EQ(testing::DecodeBmp24(testing::ReadFile(dir / testing::kDefaultResultName)).width, 30);
}

TEST(FrontEndFaults, AFileSizeLimitGivesTheSystemsReason) {
  testing::TempDir dir;
  const fs::path source = WritePhoto(dir / "photo.bmp", 60, 40);
  CliOptions options;
  // The result needs 60 * 3 = 180 bytes a row, 7200 for its 40 rows, so writing it breaks off at
  // the limit.
  options.limits.file_size = 1000;
  // By default SIGXFSZ kills a process that writes past the limit; with the signal ignored the
  // write fails with EFBIG, whose text the message must carry.
  options.limits.ignore_file_size_signal = true;
  const ChildOutcome run = RunCli({"--quiet", source.string()}, options);
  EXPECT_EQ(run.exit_code, 1) << Describe(run);
  EXPECT_TRUE(Contains(run.err, "Cannot save " + Quoted(dir / testing::kDefaultResultName) + ": File too large"))
      << Describe(run);
  // The one entry left is the source: neither a partial result nor a temporary file stays behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 1);
}

TEST(FrontEndFaults, AFolderThatCannotTakeTheResultIsFoundBeforeTheWork) {
  const bool root = geteuid() == 0;
  if (root && !testing::NobodyIds()) GTEST_SKIP() << "no user nobody to run as";
  testing::TempDir dir;
  const fs::path source = WritePhoto(dir / "photo.bmp", 30, 20);
  // Readable and searchable by everyone, writable by its owner only.
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  // The user nobody reads the source through the bits for others, so loading works and only saving
  // can be refused.
  fs::permissions(source, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
  CliOptions options;
  if (root) options.user = testing::NobodyIds();
  // An ordinary user owns the directory, so the owner's write bit has to go, and only after the
  // source was created in it.
  if (!root) fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
  const ChildOutcome run = RunCli({source.string()}, options);
  // Removing entries needs write permission on their directory, so it is given back before the
  // cleanup.
  if (!root) fs::permissions(dir.path(), fs::perms::owner_all);
  EXPECT_EQ(run.exit_code, 1) << Describe(run);
  EXPECT_TRUE(Contains(run.err, "Cannot save " + Quoted(dir / testing::kDefaultResultName) + ": Permission denied"))
      << Describe(run);
  EXPECT_FALSE(Contains(run.out, "Memory allocation...")) << Describe(run);
}

TEST(FrontEndFaults, SourcesBehindAFolderWithoutSearchPermissionSaySo) {
  if (geteuid() != 0 || !testing::NobodyIds()) GTEST_SKIP() << "needs root, to run as nobody";
  testing::TempDir dir;
  fs::permissions(dir.path(), fs::perms::all);
  fs::create_directory(dir / "closed");
  const fs::path source = WritePhoto(dir / "closed" / "photo.bmp", 30, 20);
  // The parent stays open to all, so it is this folder that refuses: without search permission,
  // not even the existence of the file inside can be told.
  fs::permissions(dir / "closed", fs::perms::owner_all);
  CliOptions options;
  options.user = testing::NobodyIds();
  const ChildOutcome run = RunCli({source.string()}, options);
  EXPECT_EQ(run.exit_code, 1) << Describe(run);
  EXPECT_TRUE(Contains(run.err, "Cannot load " + Quoted(source) + ": Permission denied")) << Describe(run);
}

TEST(FrontEndFaults, AFileNameThatIsNoTextIsStillOpened) {
  testing::TempDir dir;
  const std::string name = "\xff\xfe";  // not UTF-8 in any locale's reading
  const fs::path source = WritePhoto(dir / (name + ".bmp"), 20, 10);
  const ChildOutcome run = RunCli({"--quiet", source.string()});
  EXPECT_EQ(run.exit_code, 0) << Describe(run);
  // The two bytes must reach the result's name unchanged; a conversion through text would replace
  // or reject them.
  EXPECT_TRUE(fs::exists(dir / (name + "_FI_SLOPE_5_WPGW_SS_0.01.bmp")));
}

}  // namespace
}  // namespace orvex
