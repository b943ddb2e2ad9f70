/*
 * Drives the command-line program into failures and odd but valid requests, and checks what is
 * left on disk as well as what it reports. BadImages supplies unreadable sources to two tests,
 * once on the command line and once through a list file. For failures while saving,
 * PrepareEarlierResult sets up a directory with an older result, the test makes writing fail, and
 * a snapshot from before the run must equal one from after it. Reference bytes come from ResultOf,
 * which is a clean run of the same program, so these tests judge consistency and not the pixel
 * arithmetic.
 */
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli_process.h"
#include "fault_harness.h"
#include "test_images.h"

namespace orvex {
namespace {

namespace fs = std::filesystem;
using testing::ChildOutcome;
using testing::DirectorySnapshot;
using testing::RunCli;

// Holds only for a source called photo.bmp run with the default options, which is why the helpers
// here use that name.
constexpr const char* kResultName = testing::kDefaultResultName;

// The tests count on a seed giving the same picture each time, and on different seeds giving
// different results.
std::vector<std::uint8_t> Photo(unsigned seed, int width = 40, int height = 30) {
  return testing::HandMadeBmp24(width, height, testing::PhotoLikePixels(width, height, seed));
}

using testing::Contains;
using testing::Describe;
using testing::Quoted;

// Sorted because a directory is listed in no fixed order, and the lists are compared as wholes.
// Dot files are listed too.
std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The bytes a run of the default options makes of `source`, from a run in a directory
// of its own.
std::vector<std::uint8_t> ResultOf(const std::vector<std::uint8_t>& source) {
  testing::TempDir dir;
  testing::WriteFile(dir / "photo.bmp", source);
  const ChildOutcome run = RunCli({"--quiet", (dir / "photo.bmp").string()});
  // A helper that returns a value cannot use the fatal ASSERT macros, so a failed run is thrown
  // and fails the calling test.
  if (!run.exited || run.exit_code != 0) throw std::runtime_error(Describe(run));
  return testing::ReadFile(dir / kResultName);
}

// A directory holding photo.bmp and its result from an earlier run. The source is then
// replaced by another picture, so that a new result would differ from the one on disk:
// whatever the failed run leaves must be exactly what was there.
void PrepareEarlierResult(const fs::path& dir) {
  testing::WriteFile(dir / "photo.bmp", Photo(1));
  const ChildOutcome first = RunCli({"--quiet", (dir / "photo.bmp").string()});
  ASSERT_EQ(first.exit_code, 0) << Describe(first);
  testing::WriteFile(dir / "photo.bmp", Photo(2));
  // Checks the premise: if both pictures gave the same bytes, a result wrongly replaced would look
  // untouched.
  ASSERT_NE(testing::ReadFile(dir / kResultName), ResultOf(Photo(2)));
}

struct BadImage {
  std::string name;
  // Words looked for in the error text; cut.bmp and tall.bmp share theirs.
  const char* fault;
  // Gets the full path to create. It does nothing where the fault lies in the name itself or in
  // the file being absent.
  std::function<void(const fs::path&)> make;
};

// Pictures that cannot be processed, each with the words that name its fault.
std::vector<BadImage> BadImages() {
  return {
      {"missing.bmp", "does not exist", [](const fs::path&) {}},
      {"text.bmp", "not a picture file Orvex reads", [](const fs::path& p) { testing::WriteFile(p, {'h', 'e', 'l', 'l', 'o'}); }},
      {"cut.bmp", "truncated",
       [](const fs::path& p) {
         std::vector<std::uint8_t> file = Photo(3);
         // The pixels take 30 rows of 120 bytes, 3600 in all, so the header stays whole and only
         // the last stored row is cut short.
         file.erase(file.end() - 100, file.end());
         testing::WriteFile(p, file);
       }},
      {"tall.bmp", "truncated",
       [](const fs::path& p) {
         std::vector<std::uint8_t> file = Photo(3);
         // The height is little-endian from offset 22, so its second byte turns 0x001E into
         // 0x101E.
         file[23] = 0x10;  // 30 rows -> 4126 rows in the same file
         testing::WriteFile(p, file);
       }},
      {"flat.bmp", "no rows", [](const fs::path& p) { testing::WriteFile(p, testing::HandMadeBmp24(4, 0, {})); }},
      {"folder.bmp", "directory", [](const fs::path& p) { fs::create_directory(p); }},
      {"loop.bmp", "Too many levels of symbolic links",
       [](const fs::path& p) { fs::create_symlink(p.filename(), p); }},
      {std::string(300, 'n') + ".bmp", "File name too long", [](const fs::path&) {}},
      {"locked.bmp", "Permission denied",
       [](const fs::path& p) {
         // Written first, while the path can still be opened, and only then stripped of its
         // permissions.
         testing::WriteFile(p, Photo(3));
         fs::permissions(p, fs::perms::none);
       }},
  };
}

TEST(CliFaults, ABadSecondImageEndsTheRunWithTheFirstResultIntactAndNoStrayFile) {
  const std::vector<std::uint8_t> first_result = ResultOf(Photo(1));
  for (const BadImage& bad : BadImages()) {
    SCOPED_TRACE(bad.name);
    if (geteuid() == 0 && bad.name == "locked.bmp") continue;  // root reads it anyway
    if (bad.name == "folder.bmp") continue;  // named on the command line, a folder stands for its pictures
    // A new directory for each case, so that a result from the case before cannot pass for this
    // one's.
    testing::TempDir dir;
    testing::WriteFile(dir / "photo.bmp", Photo(1));
    bad.make(dir / bad.name);
    testing::WriteFile(dir / "third.bmp", Photo(4));
    // Taken after the bad image is made, so the list already holds whatever that step created.
    std::vector<std::string> before = Names(dir.path());

    const ChildOutcome run = RunCli(
        {(dir / "photo.bmp").string(), (dir / bad.name).string(), (dir / "third.bmp").string()});
    EXPECT_TRUE(run.exited) << Describe(run);
    EXPECT_EQ(run.exit_code, 1) << Describe(run);
    EXPECT_TRUE(Contains(run.err, Quoted(dir / bad.name))) << run.err;
    EXPECT_TRUE(Contains(run.err, bad.fault)) << run.err;
    EXPECT_FALSE(Contains(run.out, "Done.")) << run.out;

    // The first result is the one name the run may add. A result for third.bmp would mean the run
    // went on, and any other name would be a stray file.
    before.push_back(kResultName);
    std::sort(before.begin(), before.end());
    EXPECT_EQ(Names(dir.path()), before);
    EXPECT_EQ(testing::ReadFile(dir / kResultName), first_result);
  }
}

TEST(CliFaults, AnUnwritableDirectoryKeepsTheEarlierResult) {
  // Root writes through any permission bits, so there the directory is a tmpfs mounted
  // read-only instead.
  const bool root = geteuid() == 0;
  if (root && !testing::TmpfsMount::Available())
    GTEST_SKIP() << "running as root without the right to mount: no directory can be made unwritable";
  // Only one of the two is filled in. Both are declared out here so that the directory lives until
  // the end of the test.
  std::optional<testing::TmpfsMount> mount;
  std::optional<testing::TempDir> temp;
  fs::path dir;
  if (root) dir = mount.emplace(1 << 20).path();
  else dir = temp.emplace().path();

  // Has to come before the directory is locked, since it saves files there itself.
  PrepareEarlierResult(dir);
  if (root) mount->RemountReadOnly();
  else fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
  const auto before = DirectorySnapshot(dir);

  const ChildOutcome run = RunCli({(dir / "photo.bmp").string()});
  // Restored before the checks, because clearing the directory away needs write permission.
  if (!root) fs::permissions(dir, fs::perms::owner_all);
  EXPECT_EQ(run.exit_code, 1) << Describe(run);
  // The words "Cannot save" show that the source still loaded and the failure came at the result.
  EXPECT_TRUE(Contains(run.err, "Cannot save " + Quoted(dir / kResultName) + ": ")) << run.err;
  EXPECT_FALSE(Contains(run.out, "Done.")) << run.out;
  EXPECT_EQ(DirectorySnapshot(dir), before);
}

TEST(CliFaults, ADiskThatFillsUpDuringTheSaveKeepsTheEarlierResult) {
  if (!testing::TmpfsMount::Available())
    GTEST_SKIP() << "mounting a small tmpfs needs root; the full-disk case is not run";
  testing::TmpfsMount mount(256 << 10);
  PrepareEarlierResult(mount.path());
  // Filled only after the earlier result is in place, which needed room, and before the snapshot,
  // so the filler counts as part of the expected state.
  testing::FillFileSystem(mount.path() / "filler");
  const auto before = DirectorySnapshot(mount.path());

  const ChildOutcome run = RunCli({(mount.path() / "photo.bmp").string()});
  EXPECT_EQ(run.exit_code, 1) << Describe(run);
  EXPECT_TRUE(Contains(run.err, "Cannot save " + Quoted(mount.path() / kResultName) + ": ")) << run.err;
  EXPECT_TRUE(Contains(run.err, "No space left on device")) << run.err;
  EXPECT_EQ(DirectorySnapshot(mount.path()), before);
}

TEST(CliFaults, AProcessKilledWhileWritingTheResultLeavesTheEarlierOne) {
  testing::TempDir dir;
  PrepareEarlierResult(dir.path());
  const auto before = DirectorySnapshot(dir.path());
  const auto result_size = static_cast<rlim_t>(fs::file_size(dir / kResultName));

  // With the file size limit at half the result, the kernel kills the process with
  // SIGXFSZ in the middle of writing it; nothing else it does writes a file.
  testing::CliOptions options;
  // Any limit below the full size stops the write; half leaves the file well begun but unfinished.
  options.limits.file_size = result_size / 2;
  const ChildOutcome run = RunCli({"--quiet", (dir / "photo.bmp").string()}, options);
  EXPECT_FALSE(run.exited) << Describe(run);
  EXPECT_EQ(run.signal, SIGXFSZ) << Describe(run);
  // The snapshot pairs names with bytes, so a result cut short or replaced would show.
  EXPECT_EQ(DirectorySnapshot(dir.path()), before);
}

TEST(CliEdges, ParametersOutsideTheirRangeAreUsageErrorsNamingTheOption) {
  testing::TempDir dir;
  testing::WriteFile(dir / "photo.bmp", Photo(1, 6, 4));
  // One option and its bad value each. 1e39 is an ordinary double but lies above the largest
  // float, about 3.4e38.
  const std::vector<std::string> cases[] = {
      {"--subsample", "0"}, {"--subsample", "-3"}, {"--slope", "0"},    {"--slope", "-1"},
      {"--alfa", "-1"},     {"--alfa", "nan"},     {"--alfa", "inf"},   {"--alfa", "1e39"},
  };
  for (const std::vector<std::string>& options : cases) {
    std::vector<std::string> arguments = options;
    arguments.push_back((dir / "photo.bmp").string());
    const ChildOutcome run = RunCli(arguments);
    EXPECT_EQ(run.exit_code, 2) << options[0] << " " << options[1] << "\n" << Describe(run);
    EXPECT_TRUE(Contains(run.err, options[0] + ": ")) << run.err;
  }
  // One look after the loop is enough: a result saved by any of the runs would still be here
  // beside photo.bmp.
  EXPECT_EQ(DirectorySnapshot(dir.path()).size(), 1u);
}

// Every line of a list is a job or a refusal naming it; with --keep-going nothing stops
// the run, and without it the first failure does, as on the command line.
TEST(CliFaults, EveryBadLineOfAListIsNamedAndKeepGoingRunsTheRest) {
  testing::TempDir dir;
  // Names that careless parsing would spoil: a space before the extension, quotes, bytes beyond
  // ASCII, a dash and a hash. They are listed behind their directory, so the last two do not begin
  // a line.
  const std::vector<std::string> good = {"with space .bmp", "\"quoted\" 'too'.bmp", "caf\xc3\xa9 \xe6\x97\xa5.bmp",
                                         "-dash.bmp", "#not-a-comment.bmp"};
  for (std::size_t i = 0; i < good.size(); ++i) testing::WriteFile(dir / good[i], Photo(static_cast<unsigned>(i + 1)));
  // folder.bmp stays in this time: in a list a folder is refused, whereas on the command line it
  // stands for its pictures.
  std::vector<BadImage> bad = BadImages();
  std::erase_if(bad, [](const BadImage& b) { return geteuid() == 0 && b.name == "locked.bmp"; });
  for (const BadImage& b : bad) b.make(dir / b.name);

  // A good name, then a bad one, in turn; comments, blank lines and CRLF line ends between.
  std::ofstream list(dir / "list.txt", std::ios::binary);
  list << "# the archive, box 12\r\n\n";
  // The bad names outnumber the good, so the later rounds write only bad ones. Good names with an
  // odd index end in CRLF, which must not become part of the name.
  for (std::size_t i = 0; i < std::max(good.size(), bad.size()); ++i) {
    if (i < good.size()) list << (dir / good[i]).string() << (i % 2 ? "\r\n" : "\n");
    if (i < bad.size()) list << (dir / bad[i].name).string() << "\n   \n";
  }
  // Closed so that the whole list is on disk before the program reads it.
  list.close();

  const auto result_name = [](const std::string& source) {
    return source.substr(0, source.size() - 4) + "_FI_SLOPE_5_WPGW_SS_0.01.bmp";
  };
  // Must run before the --keep-going run, which makes all the good results. The list opens with
  // good[0], then a bad name, then good[1], so stopping at the first failure leaves exactly the
  // first of these done.
  const ChildOutcome stopped = RunCli({"--quiet", "--files-from", (dir / "list.txt").string()});
  EXPECT_EQ(stopped.exit_code, 1) << Describe(stopped);
  EXPECT_TRUE(fs::exists(dir / result_name(good[0])));
  EXPECT_FALSE(fs::exists(dir / result_name(good[1]))) << "the run went on after a failure";

  const ChildOutcome run = RunCli(
      {"--keep-going", "--report", (dir / "report.jsonl").string(), "--files-from", (dir / "list.txt").string()});
  EXPECT_TRUE(run.exited) << Describe(run);
  EXPECT_EQ(run.exit_code, 1) << Describe(run);
  for (const std::string& name : good) {
    EXPECT_TRUE(fs::exists(dir / result_name(name))) << name;
    // The loop variable refers into `good`, so its address gives back the index, and index + 1 is
    // the seed the picture was written with. A copy in the loop would break this.
    EXPECT_EQ(testing::ReadFile(dir / result_name(name)),
              ResultOf(Photo(static_cast<unsigned>(&name - good.data() + 1))))
        << name;
  }
  for (const BadImage& b : bad) {
    SCOPED_TRACE(b.name);
    const std::string named = "orvex-cli: Cannot load " + Quoted(dir / b.name) + ": ";
    const std::size_t at = run.err.find(named);
    ASSERT_NE(at, std::string::npos) << run.err;
    // The search stays within this image's own line; otherwise "truncated" reported for cut.bmp
    // could satisfy the check for tall.bmp.
    EXPECT_TRUE(Contains(run.err.substr(at, run.err.find('\n', at) - at), b.fault)) << run.err;
  }
  EXPECT_TRUE(Contains(run.out, "failed " + std::to_string(bad.size()) + ", passed over")) << run.out;

  std::ifstream report(dir / "report.jsonl");
  std::size_t saved = 0, failed = 0;
  for (std::string line; std::getline(report, line);) {
    saved += Contains(line, "\"status\":\"saved\"");
    failed += Contains(line, "\"status\":\"failed\"");
  }
  // The first good image already had a result from the stopped run and must still be reported as
  // saved.
  EXPECT_EQ(saved, good.size());
  EXPECT_EQ(failed, bad.size());
}

// The window's list holds 500 jobs; the command line takes any number.
TEST(CliEdges, MoreImagesThanTheWindowsListHoldsAreAllRun) {
  testing::TempDir dir;
  testing::WriteFile(dir / "photo.bmp", Photo(1, 1, 1));
  // One more than the window's 500. All the jobs write the same result file, so only the report
  // can show how many ran; a single pixel keeps each one short.
  std::vector<std::string> arguments(501, (dir / "photo.bmp").string());
  arguments.insert(arguments.begin(), {"--quiet", "--report", (dir / "report.jsonl").string()});
  const ChildOutcome run = RunCli(arguments);
  EXPECT_EQ(run.exit_code, 0) << Describe(run);
  EXPECT_TRUE(fs::exists(dir / kResultName));
  std::ifstream report(dir / "report.jsonl");
  int saved = 0;
  for (std::string line; std::getline(report, line);) saved += Contains(line, "\"status\":\"saved\"");
  EXPECT_EQ(saved, 501);
}

TEST(CliEdges, TinyPicturesFactorsBeyondThePictureAndHugeAlfaAreRun) {
  struct Case {
    std::vector<std::string> options;
    int width, height;
  };
  // A lone pixel has no partners to compare with. Factor 50 exceeds both sides of its picture,
  // while 4 exceeds the width of 3 but not the height of 9. Alfa 1e30 is extreme yet fits a float,
  // unlike the refused 1e39.
  const Case cases[] = {
      {{}, 1, 1},
      {{"--sign", "--scaling", "linear"}, 1, 1},
      {{"--subsample", "50"}, 6, 4},
      {{"--subsample", "4"}, 3, 9},
      {{"--alfa", "1e30"}, 6, 4},
      {{"--slope", "1e-30"}, 6, 4},
  };
  for (const Case& c : cases) {
    testing::TempDir dir;
    testing::WriteFile(dir / "photo.bmp", Photo(1, c.width, c.height));
    std::vector<std::string> arguments = c.options;
    arguments.push_back((dir / "photo.bmp").string());
    const ChildOutcome run = RunCli(arguments);
    // The leading colons reach GoogleTest's namespace; plain `testing` here means orvex::testing.
    const std::string label = ::testing::PrintToString(c.options);
    EXPECT_EQ(run.exit_code, 0) << label << "\n" << Describe(run);
    const auto files = DirectorySnapshot(dir.path());
    ASSERT_EQ(files.size(), 2u) << label;
    // The result's name changes with the options, so it is picked as whichever of the two files is
    // not the source. The size check above makes that choice sound.
    const testing::DecodedBmp result = testing::DecodeBmp24(files[files[0].first == "photo.bmp" ? 1 : 0].second);
    EXPECT_EQ(result.width, c.width) << label;
    EXPECT_EQ(result.height, c.height) << label;
  }
}

}  // namespace
}  // namespace orvex
