// The command line's results are never lost or mislabelled: a result is skipped only when
// it was made from the same source, the report never takes the place of what it describes,
// a name the file system cannot hold is refused before the work, and the end of a run says
// what happened.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include "cli_process.h"
#include "test_images.h"

namespace orvex {
namespace {

namespace fs = std::filesystem;
using testing::ChildOutcome;
using testing::CliProcess;
using testing::Describe;
using testing::RunCli;

void WriteTestPicture(const fs::path& path, unsigned seed, int width = 40, int height = 30) {
  fs::create_directories(path.parent_path());
  testing::WriteFile(path, testing::HandMadeBmp24(width, height, testing::PhotoLikePixels(width, height, seed)));
}

bool Holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A result name longer than the file system takes is refused before any work: the job
// fails without having loaded the picture.
TEST(CliResults, AResultNameTooLongIsRefusedBeforeTheWork) {
  testing::TempDir dir;
  const long longest = ::pathconf(dir.path().c_str(), _PC_NAME_MAX);
  ASSERT_GT(longest, 40);
  // The source's name fits, its result's (longer by its parameters) does not.
  const fs::path source = dir / (std::string(static_cast<std::size_t>(longest) - 10, 'n') + ".bmp");
  WriteTestPicture(source, 6);
  const ChildOutcome run = RunCli({"--report", (dir / "r.jsonl").string(), source.string()});
  EXPECT_EQ(run.exit_code, 1) << Describe(run);
  EXPECT_FALSE(Holds(run.out, "Memory allocation")) << "the work began: " << run.out;
  EXPECT_TRUE(Holds(run.err, "too long")) << run.err;
  EXPECT_TRUE(Holds(run.err, std::to_string(longest))) << run.err;
}

}  // namespace
}  // namespace orvex
