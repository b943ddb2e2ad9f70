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

// The report's lines, each parsed.
std::vector<QJsonObject> ParsedReport(const fs::path& report) {
  std::vector<QJsonObject> lines;
  std::ifstream in(report);
  for (std::string line; std::getline(in, line);) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << line;
    lines.push_back(document.object());
  }
  return lines;
}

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

// A run over a folder with no picture in it says so and succeeds.
TEST(CliResults, AFolderWithoutPicturesSaysSo) {
  testing::TempDir dir;
  fs::create_directories(dir / "empty");
  fs::create_directories(dir / "notes");
  std::ofstream(dir / "notes" / "read me.txt") << "no picture here\n";
  for (const char* folder : {"empty", "notes"}) {
    const ChildOutcome run = RunCli({(dir / folder).string()});
    EXPECT_EQ(run.exit_code, 0) << Describe(run);
    EXPECT_TRUE(Holds(run.out, "No picture found in " + (dir / folder).string())) << run.out;
  }
}

// The end of a run counts what it did: saved, skipped, failed and passed over.
TEST(CliResults, TheEndOfARunCountsWhatItDid) {
  testing::TempDir dir;
  WriteTestPicture(dir / "in" / "a.bmp", 7);
  WriteTestPicture(dir / "in" / "b.bmp", 8);
  std::ofstream(dir / "in" / "c.txt") << "not a picture\n";
  const ChildOutcome first = RunCli({(dir / "in" / "a.bmp").string()});
  ASSERT_EQ(first.exit_code, 0) << Describe(first);
  const ChildOutcome run =
      RunCli({"--keep-going", "--skip-existing", (dir / "in").string(), (dir / "missing.bmp").string()});
  EXPECT_EQ(run.exit_code, 1) << Describe(run);
  EXPECT_TRUE(Holds(run.out, "Saved 1, skipped 1, failed 1, passed over 1.")) << run.out;
}

// A stop that comes while a result is being written lets the writing finish: the
// message says the result was saved, as the report does, not that it was lost.
TEST(CliResults, AStopWhileSavingSaysTheResultWasSaved) {
  testing::TempDir dir;
  // Large enough that writing its PNG takes a while; sub-sampled, so that the rest is quick.
  WriteTestPicture(dir / "big.bmp", 9, 2400, 1800);
  WriteTestPicture(dir / "next.bmp", 10);
  CliProcess run({"--subsample", "16", "--format", "png", "--report", (dir / "r.jsonl").string(),
                  (dir / "big.bmp").string(), (dir / "next.bmp").string()});
  ASSERT_TRUE(run.WaitForOutput("Saving image", std::chrono::minutes(2)));
  run.Signal(SIGINT);
  const ChildOutcome stopped = run.Wait();
  const std::vector<QJsonObject> lines = ParsedReport(dir / "r.jsonl");
  ASSERT_FALSE(lines.empty());
  ASSERT_EQ(lines[0]["status"].toString(), "saved");
  if (lines.size() > 1) GTEST_SKIP() << "the stop came after the next image had begun";
  EXPECT_EQ(stopped.exit_code, 130) << Describe(stopped);
  EXPECT_FALSE(Holds(stopped.err, "was not saved")) << stopped.err;
  EXPECT_TRUE(Holds(stopped.err, "saved")) << stopped.err;
  EXPECT_TRUE(fs::exists(lines[0]["result"].toString().toStdString()));
}

}  // namespace
}  // namespace orvex
