// The command line's results are never lost or mislabelled: a result is skipped only when
// it was made from the same source, the report never takes the place of what it describes,
// a name the file system cannot hold is refused before the work, and the end of a run says
// what happened.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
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
#include "report_lines.h"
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

constexpr const char* kResultName = "x_FI_SLOPE_5_WPGW_SS_0.01.bmp";

// Two folders holding photos of one name (cameras number their files from 1 again):
// d1/x.bmp and d2/x.bmp, different pictures, and a list naming both.
class SameNameInTwoFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteTestPicture(dir_ / "d1" / "x.bmp", 1);
    WriteTestPicture(dir_ / "d2" / "x.bmp", 2);
    std::ofstream(list_) << (dir_ / "d1" / "x.bmp").string() << '\n' << (dir_ / "d2" / "x.bmp").string() << '\n';
    // Each alone, as a reference: the result d1's photo gives.
    const ChildOutcome alone =
        RunCli({"--quiet", "--output-dir", (dir_ / "reference").string(), (dir_ / "d1" / "x.bmp").string()});
    EXPECT_EQ(alone.exit_code, 0) << Describe(alone);
    first_result_ = testing::ReadFile(dir_ / "reference" / kResultName);
  }

  std::vector<std::string> Archive(const std::string& report, std::vector<std::string> more = {}) const {
    std::vector<std::string> arguments = {"--keep-going", "--skip-existing", "--output-dir", out().string(),
                                          "--report", (dir_ / report).string()};
    arguments.insert(arguments.end(), more.begin(), more.end());
    arguments.insert(arguments.end(), {"--files-from", list_.string()});
    return arguments;
  }

  fs::path out() const { return dir_ / "out"; }

  testing::TempDir dir_;
  fs::path list_ = dir_ / "list.txt";
  std::vector<std::uint8_t> first_result_;
};

// One process over the list: the second photo's result would be the first's; it is a
// named failure, never a skip, and the result stays the first photo's.
TEST_F(SameNameInTwoFolders, TheSecondIsAFailureNotASkip) {
  for (const char* round : {"first.jsonl", "again.jsonl"}) {
    const ChildOutcome run = RunCli(Archive(round));
    EXPECT_EQ(run.exit_code, 1) << round << Describe(run);
    const std::vector<QJsonObject> lines = testing::ReportLines(dir_ / round);
    ASSERT_EQ(lines.size(), 2u) << round;
    EXPECT_EQ(lines[0]["status"].toString(), round == std::string("first.jsonl") ? "saved" : "skipped") << round;
    EXPECT_EQ(lines[1]["status"].toString(), "failed") << round;
    const std::string error = lines[1]["error"].toString().toStdString();
    EXPECT_TRUE(Holds(error, (dir_ / "d1" / "x.bmp").string())) << error;
    EXPECT_TRUE(Holds(error, "--output-dir")) << error;
    EXPECT_TRUE(Holds(run.err, "orvex-cli: ")) << run.err;
    EXPECT_EQ(testing::ReadFile(out() / kResultName), first_result_);
  }
}

// Two processes each taking half of the list, one after the other or at the same moment:
// exactly one photo owns the result, and the other's process fails naming it.
TEST_F(SameNameInTwoFolders, TwoShardsNeverShareOneResult) {
  for (const bool at_once : {false, true}) {
    fs::remove_all(out());
    std::vector<ChildOutcome> runs;
    if (at_once) {
      CliProcess first(Archive("shard-0.jsonl", {"--shard", "0/2"}));
      CliProcess second(Archive("shard-1.jsonl", {"--shard", "1/2"}));
      runs.push_back(first.Wait());
      runs.push_back(second.Wait());
    } else {
      runs.push_back(RunCli(Archive("shard-0.jsonl", {"--shard", "0/2"})));
      runs.push_back(RunCli(Archive("shard-1.jsonl", {"--shard", "1/2"})));
    }
    std::vector<std::string> statuses;
    std::string saved_source;
    for (int shard = 0; shard < 2; ++shard) {
      const std::vector<QJsonObject> lines = testing::ReportLines(dir_ / ("shard-" + std::to_string(shard) + ".jsonl"));
      ASSERT_EQ(lines.size(), 1u);
      const std::string status = lines[0]["status"].toString().toStdString();
      statuses.push_back(status);
      if (status == "saved") saved_source = lines[0]["source"].toString().toStdString();
      EXPECT_EQ(runs[shard].exit_code, status == "saved" ? 0 : 1) << Describe(runs[shard]);
    }
    EXPECT_EQ(std::multiset<std::string>(statuses.begin(), statuses.end()),
              (std::multiset<std::string>{"failed", "saved"}))
        << (at_once ? "at once" : "one after the other");
    // The result is the picture of the photo reported saved.
    const fs::path saved_alone = dir_ / "alone" / fs::path(saved_source).parent_path().filename();
    const ChildOutcome alone = RunCli({"--quiet", "--output-dir", saved_alone.string(), saved_source});
    ASSERT_EQ(alone.exit_code, 0) << Describe(alone);
    EXPECT_EQ(testing::ReadFile(out() / kResultName), testing::ReadFile(saved_alone / kResultName));
  }
}

// A result in place without a record of its source, as earlier versions saved them, is
// skipped as it always was, with a line in the log saying so; one with a record of its own
// source is skipped without that line.
TEST_F(SameNameInTwoFolders, AResultWithoutARecordIsSkippedAsBefore) {
  const std::vector<std::string> first_only = {"--skip-existing", "--output-dir", out().string(),
                                               (dir_ / "d1" / "x.bmp").string()};
  const ChildOutcome made = RunCli(first_only);
  ASSERT_EQ(made.exit_code, 0) << Describe(made);
  const fs::path record = out() / (std::string(".") + kResultName + ".source");
  ASSERT_TRUE(fs::exists(record));
  const ChildOutcome own = RunCli(first_only);
  EXPECT_EQ(own.exit_code, 0) << Describe(own);
  EXPECT_TRUE(Holds(own.out, "Saved 0, skipped 1, failed 0, passed over 0.")) << own.out;
  EXPECT_FALSE(Holds(own.out, "No record")) << own.out;

  fs::remove(record);
  const ChildOutcome older = RunCli({"--skip-existing", "--output-dir", out().string(), (dir_ / "d2" / "x.bmp").string()});
  EXPECT_EQ(older.exit_code, 0) << Describe(older);
  EXPECT_TRUE(Holds(older.out, "No record of the source of " + (out() / kResultName).string())) << older.out;
  EXPECT_TRUE(Holds(older.out, "Saved 0, skipped 1, failed 0, passed over 0.")) << older.out;
  EXPECT_EQ(testing::ReadFile(out() / kResultName), first_result_);
}

// A result whose name is as long as its folder takes still has its record (under a
// shortened name), so that it is found again and skipped as its own.
TEST_F(SameNameInTwoFolders, AResultOfTheLongestNameKeepsItsRecord) {
  const long longest = ::pathconf(dir_.path().c_str(), _PC_NAME_MAX);
  ASSERT_GT(longest, 40);
  const std::string suffix = std::string(kResultName).substr(1);  // after the source's "x"
  const std::string stem(static_cast<std::size_t>(longest) - suffix.size(), 'n');
  WriteTestPicture(dir_ / "long" / (stem + ".bmp"), 12);
  const std::vector<std::string> arguments = {"--skip-existing", "--output-dir", out().string(),
                                              (dir_ / "long" / (stem + ".bmp")).string()};
  const ChildOutcome made = RunCli(arguments);
  ASSERT_EQ(made.exit_code, 0) << Describe(made);
  ASSERT_TRUE(fs::exists(out() / (stem + suffix)));
  const ChildOutcome again = RunCli(arguments);
  EXPECT_EQ(again.exit_code, 0) << Describe(again);
  EXPECT_TRUE(Holds(again.out, "Saved 0, skipped 1, failed 0, passed over 0.")) << again.out;
  EXPECT_FALSE(Holds(again.out, "No record")) << again.out;
}

// The report describes the run and never takes the place of a source, of the list or of
// any picture, however it is named: exit 2, naming both, and nothing is touched.
TEST(CliReport, IsRefusedWhereItWouldReplaceWhatItDescribes) {
  testing::TempDir dir;
  const fs::path photo = dir / "p.bmp";
  const fs::path other = dir / "other.bmp";
  WriteTestPicture(photo, 3);
  WriteTestPicture(other, 4);
  const fs::path list = dir / "list";
  std::ofstream(list) << photo.string() << '\n';
  fs::create_hard_link(photo, dir / "p-link.jsonl");
  fs::create_directories(dir / "sub");
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    fs::path kept;   // the file the report would have replaced
    std::string named;  // the name the message gives it
  };
  const std::vector<Case> cases = {
      {"the source itself", {"--report", photo.string(), photo.string()}, photo, photo.string()},
      {"the list", {"--report", list.string(), "--files-from", list.string()}, list, list.string()},
      {"a link to the source",
       {"--report", (dir / "p-link.jsonl").string(), photo.string()}, photo, photo.string()},
      {"the source by another spelling",
       {"--report", (dir / "sub" / ".." / "p.bmp").string(), photo.string()}, photo, photo.string()},
      {"another picture", {"--report", other.string(), photo.string()}, other, other.string()},
  };
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> before = testing::ReadFile(c.kept);
    const ChildOutcome run = RunCli(c.arguments);
    EXPECT_EQ(run.exit_code, 2) << c.name << Describe(run);
    EXPECT_EQ(testing::ReadFile(c.kept), before) << c.name;
    EXPECT_TRUE(Holds(run.err, "--report")) << c.name << run.err;
    EXPECT_TRUE(Holds(run.err, c.named)) << c.name << run.err;
  }
  EXPECT_FALSE(fs::exists(dir / "p_FI_SLOPE_5_WPGW_SS_0.01.bmp")) << "a refused run did some work";
}

// A report that is no picture of the run is replaced whole by the new one: a second link
// to the old report keeps the old lines.
TEST(CliReport, ReplacesAnEarlierReportWholeRatherThanEmptyingIt) {
  testing::TempDir dir;
  WriteTestPicture(dir / "p.bmp", 5);
  const fs::path report = dir / "run.jsonl";
  std::ofstream(report) << "{\"earlier\":true}\n";
  fs::create_hard_link(report, dir / "kept.jsonl");
  const ChildOutcome run = RunCli({"--quiet", "--report", report.string(), (dir / "p.bmp").string()});
  EXPECT_EQ(run.exit_code, 0) << Describe(run);
  ASSERT_EQ(testing::ReportLines(report).size(), 1u);
  EXPECT_EQ(testing::ReportLines(report)[0]["status"].toString(), "saved");
  EXPECT_TRUE(testing::ReportLines(dir / "kept.jsonl")[0]["earlier"].toBool());
}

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

// A stop that comes while a result is being written ends the writing: the report says
// cancelled, the message that the image was not saved, and no file of it is left. A
// signal that comes only once the result is complete leaves it, and both say so.
TEST(CliResults, AStopWhileSavingSaysWhatBecameOfTheResult) {
  testing::TempDir dir;
  // Large enough that writing its PNG takes a while; sub-sampled, so that the rest is quick.
  WriteTestPicture(dir / "big.bmp", 9, 2400, 1800);
  WriteTestPicture(dir / "next.bmp", 10);
  CliProcess run({"--subsample", "16", "--format", "png", "--report", (dir / "r.jsonl").string(),
                  (dir / "big.bmp").string(), (dir / "next.bmp").string()});
  ASSERT_TRUE(run.WaitForOutput("Saving image", std::chrono::minutes(2)));
  run.Signal(SIGINT);
  const ChildOutcome stopped = run.Wait();
  const std::vector<QJsonObject> lines = testing::ReportLines(dir / "r.jsonl");
  ASSERT_FALSE(lines.empty());
  if (lines.size() > 1) GTEST_SKIP() << "the stop came after the next image had begun";
  EXPECT_EQ(stopped.exit_code, 130) << Describe(stopped);
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(dir.path())) files.push_back(entry.path().filename().string());
  std::sort(files.begin(), files.end());
  if (lines[0]["status"].toString() == "saved") {
    EXPECT_TRUE(Holds(stopped.err, "saved before the stop took effect")) << stopped.err;
    EXPECT_TRUE(fs::exists(lines[0]["result"].toString().toStdString()));
  } else {
    EXPECT_EQ(lines[0]["status"].toString(), "cancelled");
    EXPECT_TRUE(Holds(stopped.err, "was not saved")) << stopped.err;
    EXPECT_EQ(files, (std::vector<std::string>{"big.bmp", "next.bmp", "r.jsonl"})) << "no result, no temporary file";
  }
}

}  // namespace
}  // namespace orvex
