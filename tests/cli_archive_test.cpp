// The command line over an archive: shares of a list run by several processes, runs
// killed and started again, processes that overlap, the report and the terminal's line.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <utility>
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
using testing::CliOptions;
using testing::CliProcess;
using testing::Describe;
using testing::RunCli;

using FileSet = std::map<std::string, std::vector<std::uint8_t>>;

// Every file in `folder` by name, with its bytes; the hidden records of the results'
// sources left out (a temporary file left behind is not).
FileSet FilesIn(const fs::path& folder) {
  FileSet files;
  if (!fs::exists(folder)) return files;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with('.') && name.ends_with(".source")) continue;
    files[name] = testing::ReadFile(entry.path());
  }
  return files;
}

// How many results a run going on has placed in `folder`, by name only: its temporary
// file, hidden, may be renamed or removed between a listing and a read.
std::size_t ResultsPlacedIn(const fs::path& folder) {
  if (!fs::exists(folder)) return 0;
  std::size_t placed = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    if (!entry.path().filename().string().starts_with('.')) ++placed;
  return placed;
}

// `count` different small photographs in `folder`, and a list naming them.
fs::path MakeArchive(const fs::path& folder, int count, int width = 48, int height = 36) {
  fs::create_directories(folder / "scans");
  std::ofstream list(folder / "list.txt");
  for (int i = 0; i < count; ++i) {
    const fs::path photo = folder / "scans" / ("scan " + std::to_string(100 + i) + ".bmp");
    testing::WriteFile(photo, testing::HandMadeBmp24(width, height,
                                                     testing::PhotoLikePixels(width, height, static_cast<unsigned>(i + 1))));
    list << photo.string() << '\n';
  }
  return folder / "list.txt";
}

// The results of the whole list, made by one process taking every image.
FileSet ReferenceResults(const fs::path& list, const fs::path& folder, const std::vector<std::string>& options = {}) {
  std::vector<std::string> arguments = {"--quiet", "--output-dir", folder.string()};
  arguments.insert(arguments.end(), options.begin(), options.end());
  arguments.insert(arguments.end(), {"--files-from", list.string()});
  const ChildOutcome run = RunCli(arguments);
  EXPECT_EQ(run.exit_code, 0) << Describe(run);
  return FilesIn(folder);
}

// Three processes, told their share by the option, by a Slurm array task's variables and
// by an indexed job's, make the results of one process taking the whole list, each once.
TEST(CliArchive, SharesOfAListMakeTheWholeRunOnce) {
  testing::TempDir dir;
  const fs::path list = MakeArchive(dir.path(), 10);
  const FileSet reference = ReferenceResults(list, dir / "reference");
  ASSERT_EQ(reference.size(), 10u);

  const auto with_variables = [](std::vector<std::pair<std::string, std::string>> variables) {
    CliOptions options;
    options.variables = std::move(variables);
    return options;
  };
  const std::vector<std::pair<std::vector<std::string>, CliOptions>> shares = {
      {{"--shard", "0/3"}, {}},
      // --array=1-3: the task numbered 2 is the second.
      {{}, with_variables({{"SLURM_ARRAY_TASK_ID", "2"}, {"SLURM_ARRAY_TASK_MIN", "1"}, {"SLURM_ARRAY_TASK_COUNT", "3"}})},
      {{"--shard-count", "3"}, with_variables({{"JOB_COMPLETION_INDEX", "2"}})},
  };
  int task = 0;
  for (const auto& [shard_options, options] : shares) {
    std::vector<std::string> arguments = shard_options;
    const fs::path report = dir / ("report-" + std::to_string(task++) + ".jsonl");
    arguments.insert(arguments.end(), {"--output-dir", (dir / "out").string(), "--report", report.string(),
                                       "--files-from", list.string()});
    const ChildOutcome run = RunCli(arguments, options);
    EXPECT_EQ(run.exit_code, 0) << Describe(run);
  }
  EXPECT_EQ(FilesIn(dir / "out"), reference);

  std::multiset<std::string> sources;
  for (int i = 0; i < 3; ++i)
    for (const QJsonObject& line : testing::ReportLines(dir / ("report-" + std::to_string(i) + ".jsonl"))) {
      sources.insert(line["source"].toString().toStdString());
      EXPECT_EQ(line["status"].toString(), "saved");
      EXPECT_EQ(line["position"].toInt() % 3, i);
      EXPECT_EQ(line["shard"].toString().toStdString(), std::to_string(i) + "/3");
    }
  EXPECT_EQ(sources.size(), 10u);
  EXPECT_EQ(std::set<std::string>(sources.begin(), sources.end()).size(), 10u);
}

// Killed at any moment, a run leaves whole results and a report of what it finished;
// started again with --skip-existing, it finishes the rest and redoes nothing.
TEST(CliArchive, AKilledRunStartedAgainFinishesWithoutRedoing) {
  testing::TempDir dir;
  const fs::path list = MakeArchive(dir.path(), 12, 200, 150);
  const std::vector<std::string> slow = {"--threads", "1"};
  const FileSet reference = ReferenceResults(list, dir / "reference", slow);

  std::vector<std::string> arguments = slow;
  arguments.insert(arguments.end(), {"--skip-existing", "--output-dir", (dir / "out").string(), "--report",
                                     (dir / "first.jsonl").string(), "--files-from", list.string()});
  {
    CliProcess run(arguments);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (ResultsPlacedIn(dir / "out") < 2 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    run.Kill();
    run.Wait();
  }
  const FileSet left = FilesIn(dir / "out");
  ASSERT_GE(left.size(), 2u);
  if (left.size() == reference.size()) GTEST_SKIP() << "the run finished before it could be killed";
  for (const auto& [name, bytes] : left) EXPECT_EQ(bytes, reference.at(name)) << name << " is not whole";
  std::size_t reported = 0;
  for (const QJsonObject& line : testing::ReportLines(dir / "first.jsonl")) {
    EXPECT_EQ(line["status"].toString(), "saved");
    EXPECT_TRUE(fs::exists(line["result"].toString().toStdString()));
    ++reported;
  }
  EXPECT_LE(reported, left.size());

  std::map<std::string, fs::file_time_type> times;
  for (const auto& [name, bytes] : left) times[name] = fs::last_write_time(dir / "out" / name);
  arguments[arguments.size() - 3] = (dir / "second.jsonl").string();
  const ChildOutcome again = RunCli(arguments);
  EXPECT_EQ(again.exit_code, 0) << Describe(again);
  EXPECT_EQ(FilesIn(dir / "out"), reference);
  for (const auto& [name, time] : times) EXPECT_EQ(fs::last_write_time(dir / "out" / name), time) << name << " redone";
  std::size_t skipped = 0;
  for (const QJsonObject& line : testing::ReportLines(dir / "second.jsonl")) skipped += line["status"].toString() == "skipped";
  EXPECT_EQ(skipped, left.size());
}

// SIGTERM (scancel, a pod's end) or Ctrl-C stops the run inside the image in progress:
// nothing of it is written, the report says where the run stopped, the exit status says
// by what.
TEST(CliArchive, ASignalStopsTheRunCleanlyAndTheReportSaysWhere) {
  testing::TempDir dir;
  const fs::path list = MakeArchive(dir.path(), 12, 120, 90);
  for (const int signal : {SIGTERM, SIGINT}) {
    const fs::path out = dir / ("out-" + std::to_string(signal));
    const fs::path report = dir / ("report-" + std::to_string(signal) + ".jsonl");
    CliProcess run({"--threads", "1", "--engine", "exact", "--output-dir", out.string(), "--report", report.string(),
                    "--files-from", list.string()});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (ResultsPlacedIn(out) == 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    run.Signal(signal);
    const ChildOutcome stopped = run.Wait();
    EXPECT_EQ(stopped.exit_code, 128 + signal) << Describe(stopped);
    EXPECT_NE(stopped.err.find(signal == SIGTERM ? "stopped by SIGTERM" : "stopped by SIGINT"), std::string::npos)
        << stopped.err;

    const std::vector<QJsonObject> lines = testing::ReportLines(report);
    const FileSet saved = FilesIn(out);
    ASSERT_FALSE(lines.empty());
    EXPECT_LT(saved.size(), 12u);
    std::size_t saved_lines = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string status = lines[i]["status"].toString().toStdString();
      if (status == "saved") {
        ++saved_lines;
        EXPECT_TRUE(saved.count(fs::path(lines[i]["result"].toString().toStdString()).filename().string()));
      } else {
        EXPECT_EQ(status, "cancelled");
        EXPECT_EQ(i, lines.size() - 1) << "the run went on after it was stopped";
      }
    }
    EXPECT_EQ(saved_lines, saved.size());
  }
}

// Two processes given the same images at once: each result is replaced whole, never
// torn or mixed, and no temporary file stays.
TEST(CliArchive, OverlappingProcessesNeverTearAResult) {
  testing::TempDir dir;
  const fs::path list = MakeArchive(dir.path(), 6, 120, 90);
  const FileSet reference = ReferenceResults(list, dir / "reference");
  const std::vector<std::string> arguments = {"--quiet", "--output-dir", (dir / "out").string(), "--files-from",
                                              list.string()};
  CliProcess first(arguments);
  CliProcess second(arguments);
  const ChildOutcome first_run = first.Wait();
  const ChildOutcome second_run = second.Wait();
  EXPECT_EQ(first_run.exit_code, 0) << Describe(first_run);
  EXPECT_EQ(second_run.exit_code, 0) << Describe(second_run);
  EXPECT_EQ(FilesIn(dir / "out"), reference);
}

// With the report on standard output, the log goes to standard error; standard input
// may carry the list.
TEST(CliArchive, AReportOnStandardOutputIsJsonOnly) {
  testing::TempDir dir;
  const fs::path list = MakeArchive(dir.path(), 2);
  std::ofstream(list, std::ios::app) << "\n# not a job\n" << (dir / "missing.bmp").string() << "\r\n";
  std::ifstream list_text(list);
  CliOptions options;
  options.standard_input = std::string(std::istreambuf_iterator<char>(list_text), {});
  const ChildOutcome run = RunCli({"--keep-going", "--report", "-", "--files-from", "-"}, options);
  EXPECT_EQ(run.exit_code, 1) << Describe(run);
  std::istringstream out(run.out);
  std::vector<std::string> statuses;
  for (std::string line; std::getline(out, line);) {
    QJsonParseError error{};
    statuses.push_back(QJsonDocument::fromJson(QByteArray::fromStdString(line), &error)
                           .object()["status"]
                           .toString()
                           .toStdString());
    EXPECT_EQ(error.error, QJsonParseError::NoError) << line;
  }
  EXPECT_EQ(statuses, (std::vector<std::string>{"saved", "saved", "failed"}));
  EXPECT_NE(run.err.find("Image: " + (dir / "scans" / "scan 100.bmp").string()), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("orvex-cli: Cannot load \"" + (dir / "missing.bmp").string() + "\""), std::string::npos)
      << run.err;
}

// On a terminal, one line rewritten in place shows the progress, and the log is left out.
TEST(CliArchive, OnATerminalOneLineShowsTheProgress) {
  testing::TempDir dir;
  MakeArchive(dir.path(), 2);
  CliOptions on_a_terminal;
  on_a_terminal.terminal = true;
  const ChildOutcome run = RunCli({(dir / "scans").string()}, on_a_terminal);
  const std::string& shown = run.out;
  EXPECT_TRUE(run.exited && run.exit_code == 0) << Describe(run);
  EXPECT_NE(shown.find("\rImage 1 of 2 (0%): "), std::string::npos) << shown;
  EXPECT_NE(shown.find("\rImage 2 of 2 ("), std::string::npos) << shown;
  EXPECT_EQ(shown.find("Image: "), std::string::npos) << shown;
  EXPECT_EQ(shown.find("Width: "), std::string::npos) << shown;
  EXPECT_NE(shown.find("Done."), std::string::npos) << shown;
  EXPECT_EQ(FilesIn(dir / "scans").size(), 4u);
}

}  // namespace
}  // namespace orvex
