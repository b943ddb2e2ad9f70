// Photos through the real orvex-cli: runs over a folder twice, refusals on one line,
// saving under faults, and libvips loaded only when a photo needs it.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli_process.h"
#include "fault_harness.h"
#include "io/picture_format.h"
#include "photo_fixtures.h"
#include "test_images.h"

namespace orvex {
namespace {

namespace fs = std::filesystem;
using testing::Contains;

constexpr const char* kSuffix = "_FI_SLOPE_5_WPGW_SS_0.01";

// The pictures of `dir` whose names end in `extension`, sorted, as the shell expands
// *.jpg.
std::vector<std::string> Glob(const fs::path& dir, const std::string& extension) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().extension() == extension) names.push_back(entry.path().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(PhotoCli, ARunOverAFolderTwiceDoesNotStackResults) {
  testing::TempDir dir;
  testing::SaveFixture(testing::BlockImage(2, 2), dir / "coffee.jpg", PictureFormat::Jpeg);
  testing::SaveFixture(testing::BlockImage(3, 2), dir / "tea.jpg", PictureFormat::Jpeg);
  const testing::ChildOutcome first = testing::RunCli(Glob(dir.path(), ".jpg"));
  ASSERT_EQ(first.exit_code, 0) << first.err;
  const testing::ChildOutcome second = testing::RunCli(Glob(dir.path(), ".jpg"));
  ASSERT_EQ(second.exit_code, 0) << second.err;

  EXPECT_TRUE(Contains(second.out, "Skipping " + (dir / "coffee").string() + kSuffix + ".jpg: it is the result of " +
                                       (dir / "coffee.jpg").string()))
      << second.out;
  EXPECT_EQ(Glob(dir.path(), ".jpg"),
            (std::vector<std::string>{(dir / "coffee.jpg").string(), (dir / "coffee").string() + kSuffix + ".jpg",
                                      (dir / "tea.jpg").string(), (dir / "tea").string() + kSuffix + ".jpg"}));
}

// libvips and the libraries under it print nothing: the one line on standard error is
// the refusal naming the file.
TEST(PhotoCli, ADamagedPhotoIsRefusedOnOneLine) {
  testing::TempDir dir;
  testing::SaveFixture(testing::BlockImage(40, 30), dir / "whole.jpg", PictureFormat::Jpeg);
  testing::WriteFile(dir / "cut.jpg", testing::Truncated(testing::ReadFile(dir / "whole.jpg"), 0.5));
  const testing::ChildOutcome run = testing::RunCli({"--quiet", (dir / "cut.jpg").string()});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err.rfind("orvex-cli: Cannot load \"" + (dir / "cut.jpg").string() + "\": the JPEG data are damaged", 0),
            0u)
      << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_EQ(run.out, "");
}

// A photo result is written as a bitmap's is: on a full file system the run fails
// naming the result and the system's reason, and leaves nothing but the source.
TEST(PhotoCli, AFullFileSystemLeavesNoPartialPhotoResult) {
  if (!testing::TmpfsMount::Available()) GTEST_SKIP() << "mounting a small file system needs root";
  testing::TmpfsMount mount(std::uint64_t{1} << 20);
  testing::SaveFixture(testing::BlockImage(60, 40), mount.path() / "photo.png", PictureFormat::Png);
  testing::FillFileSystem(mount.path() / "filler");
  const auto before = testing::DirectorySnapshot(mount.path());

  const testing::ChildOutcome run =
      testing::RunCli({"--quiet", "--format", "tiff", (mount.path() / "photo.png").string()});
  EXPECT_EQ(run.exit_code, 1) << testing::Describe(run);
  EXPECT_TRUE(Contains(run.err, "Cannot save \"" + (mount.path() / "photo").string() + kSuffix + ".tif\"")) << run.err;
  EXPECT_TRUE(Contains(run.err, "No space left on device")) << run.err;
  EXPECT_EQ(testing::DirectorySnapshot(mount.path()), before);
}

// The libraries the dynamic loader loaded for a run of orvex-cli with `arguments`.
std::string LoadedLibraries(const std::vector<std::string>& arguments) {
  testing::TempDir trace;
  std::string command = "env LC_ALL=C LD_DEBUG=libs LD_DEBUG_OUTPUT='" + (trace / "ld").string() + "' '" +
                        testing::BuiltCli().string() + "'";
  for (const std::string& a : arguments) command += " '" + a + "'";
  command += " >/dev/null 2>&1";
  if (std::system(command.c_str()) == -1) return {};
  std::string all;
  for (const auto& entry : fs::directory_iterator(trace.path())) {
    std::ifstream in(entry.path());
    std::ostringstream text;
    text << in.rdbuf();
    all += text.str();
  }
  return all;
}

// `--help` and a run over bitmaps never load libvips and its hundred libraries; the first
// photo does.
TEST(PhotoCli, LibvipsIsLoadedOnlyForAPhoto) {
  testing::TempDir dir;
  testing::WriteFile(dir / "a.bmp", testing::HandMadeBmp24(4, 3, testing::PhotoLikePixels(4, 3, 1)));
  testing::SaveFixture(testing::BlockImage(1, 1), dir / "b.png", PictureFormat::Png);
  EXPECT_FALSE(Contains(LoadedLibraries({"--help"}), "libvips"));
  const std::string bitmap_run = LoadedLibraries({"--quiet", (dir / "a.bmp").string()});
  EXPECT_TRUE(Contains(bitmap_run, "libc.so")) << "no trace of the run";
  EXPECT_FALSE(Contains(bitmap_run, "libvips"));
  EXPECT_TRUE(Contains(LoadedLibraries({"--quiet", (dir / "b.png").string()}), "libvips.so"));
}

}  // namespace
}  // namespace orvex
