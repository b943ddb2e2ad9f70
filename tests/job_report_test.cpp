/*
 * Checks the JSON lines that report on jobs: how raw bytes become a JSON string, what ReportLine
 * writes for a saved and for a failed job, and how JobReportFile opens, fills or refuses its file.
 * Most lines are read back through Qt's JSON parser, so those tests compare values and not
 * spelling; only the string test compares the exact text. The file tests work in a temporary
 * folder and read the report once its writer is destroyed.
 */
#include "cli/job_report.h"

#include <filesystem>
#include <fstream>

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include "support/error.h"
#include "test_images.h"

namespace orvex::cli {
namespace {

namespace fs = std::filesystem;

// Uses EXPECT, so a malformed line is recorded and the test goes on: object() then gives an empty
// object, and lookups in it give undefined values.
QJsonObject Parsed(const std::string& line) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << " in " << line;
  EXPECT_TRUE(document.isObject()) << line;
  return document.object();
}

TEST(JobReport, NamesAreJsonStringsWhateverTheirBytes) {
  const std::pair<std::string, std::string> cases[] = {
      {"lake.jpg", "\"lake.jpg\""},
      {"say \"cheese\"\\now.jpg", "\"say \\\"cheese\\\"\\\\now.jpg\""},
      {"tab\tand\nline", "\"tab\\u0009and\\u000aline\""},
      {"caf\xc3\xa9 \xf0\x9f\x93\xb7", "\"caf\xc3\xa9 \xf0\x9f\x93\xb7\""},
      // Bytes that are no UTF-8: each as the lone surrogate U+DC00 + byte.
      {"latin1 caf\xe9.jpg", "\"latin1 caf\\udce9.jpg\""},
      {"\xc3(", "\"\\udcc3(\""},  // a lead byte without its continuation
      {"\xc0\xaf", "\"\\udcc0\\udcaf\""},  // an overlong '/'
      {"\xed\xa0\x80", "\"\\udced\\udca0\\udc80\""},  // an encoded surrogate
      {"end\xe2\x80", "\"end\\udce2\\udc80\""},  // cut short
  };
  for (const auto& [bytes, json] : cases) EXPECT_EQ(JsonString(bytes), json) << json;
}

TEST(JobReport, ALineHoldsTheJobItsOutcomeAndEveryParameter) {
  ReportEntry saved;
  saved.position = 41;
  saved.job.FileName = "/archive/1998/lake \"north\".jpg";
  saved.job.SubsetMode = SubsetMode::Subsampled;
  saved.job.SubFactor = 8;
  saved.job.Shape = Shape::Slope;
  // The job holds the slope in converted form; the line has to give back exactly 2.5.
  saved.job.InverseSlope = InverseSlopeFromSlope(2.5);
  saved.job.Scaling = Scaling::WPGW;
  // Widened to double, 0.01f is about 0.00999999978, which is not equal to the double 0.01. The
  // exact comparison below therefore needs the line to carry the short decimal form.
  saved.job.Alfa = 0.01f;
  saved.job.KeepOriginalGray = true;
  saved.job.ResultFormat = PictureFormat::Jpeg;
  saved.job.Quality = 90;
  saved.outcome.status = JobStatus::Saved;
  saved.outcome.result_path = "/out/lake \"north\"_LLL_8_SLOPE_2.5_WPGW_KG_0.01.jpg";
  saved.outcome.engine = AppearanceEngine::Grid;
  // Reported to three decimals: 2.3456 becomes 2.346.
  saved.outcome.seconds = 2.3456;
  saved.outcome.peak_bytes = 512u << 20;
  // The index comes first and counts from zero, so position 41 belongs to this shard: 41 % 4 = 1.
  saved.shard = Shard{1, 4};

  const QJsonObject line = Parsed(ReportLine(saved));
  EXPECT_EQ(line["position"].toInteger(), 41);
  EXPECT_EQ(line["source"].toString().toStdString(), saved.job.FileName);
  EXPECT_EQ(line["result"].toString().toStdString(), saved.outcome.result_path);
  EXPECT_EQ(line["status"].toString(), "saved");
  EXPECT_TRUE(line["error"].isNull());
  EXPECT_EQ(line["subset"].toString(), "subsampled");
  EXPECT_EQ(line["factor"].toInt(), 8);
  EXPECT_EQ(line["shape"].toString(), "slope");
  EXPECT_EQ(line["slope"].toDouble(), 2.5);
  EXPECT_EQ(line["scaling"].toString(), "wpgw");
  EXPECT_EQ(line["alfa"].toDouble(), 0.01);
  EXPECT_TRUE(line["keep_gray"].toBool());
  EXPECT_EQ(line["format"].toString(), "jpeg");
  EXPECT_EQ(line["quality"].toInt(), 90);
  EXPECT_EQ(line["engine"].toString(), "grid");
  EXPECT_DOUBLE_EQ(line["seconds"].toDouble(), 2.346);
  EXPECT_EQ(line["peak_memory_bytes"].toInteger(), 512 << 20);
  EXPECT_EQ(line["shard"].toString(), "1/4");

  // Fields not set here keep their defaults, which shows how the line marks what does not apply.
  ReportEntry failed;
  failed.job.FileName = "gone.jpg";
  failed.job.Shape = Shape::Sign;
  failed.outcome.status = JobStatus::Failed;
  failed.outcome.message = "Cannot load \"gone.jpg\": the file does not exist";
  const QJsonObject failure = Parsed(ReportLine(failed));
  EXPECT_EQ(failure["status"].toString(), "failed");
  EXPECT_EQ(failure["error"].toString().toStdString(), failed.outcome.message);
  // An absent key reads as undefined, for which isNull() is false, so these checks need the keys
  // present with an explicit null.
  EXPECT_TRUE(failure["result"].isNull());
  EXPECT_TRUE(failure["slope"].isNull());
  EXPECT_TRUE(failure["factor"].isNull());
  EXPECT_TRUE(failure["peak_memory_bytes"].isNull());
  EXPECT_TRUE(failure["shard"].isNull());
  // An unset position is written as the number -1, unlike the nulls above.
  EXPECT_EQ(failure["position"].toInteger(), -1);
}

TEST(JobReport, TheFileIsEmptiedAndHoldsOneLinePerJob) {
  testing::TempDir dir;
  // The temporary stream closes at the end of this statement, before the report opens the same
  // path. If the old text survived, it would fail to parse below.
  std::ofstream(dir / "report.jsonl") << "an earlier run's report\n";
  {
    // The block destroys the writer before the file is read, so the check does not depend on when
    // Write flushes.
    JobReportFile report((dir / "report.jsonl").string());
    ReportEntry entry;
    for (const char* name : {"a.jpg", "b.jpg"}) {
      entry.job.FileName = name;
      report.Write(entry);
    }
  }
  std::ifstream in(dir / "report.jsonl");
  std::vector<std::string> sources;
  for (std::string line; std::getline(in, line);) sources.push_back(Parsed(line)["source"].toString().toStdString());
  EXPECT_EQ(sources, (std::vector<std::string>{"a.jpg", "b.jpg"}));

  // The folder "reports" does not exist yet, so the constructor has to create it, and the file
  // too, before anything is written.
  JobReportFile in_a_new_folder((dir / "reports" / "task-3.jsonl").string());
  EXPECT_TRUE(fs::exists(dir / "reports" / "task-3.jsonl"));
  // A plain file stands where the path needs a folder, so opening must throw an Error that names
  // the path.
  testing::WriteFile(dir / "a-file", {'x'});
  try {
    JobReportFile unwritable((dir / "a-file" / "report.jsonl").string());
    ADD_FAILURE() << "opened";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("a-file/report.jsonl"), std::string::npos) << e.what();
  }
}

// A report whose folder cannot be made says so, rather than that the file does not exist.
TEST(JobReport, AMissingFolderIsNamedAsTheCause) {
  testing::TempDir dir;
  testing::WriteFile(dir / "a-file", {'x'});
  // In the first case the parent exists but is a file; in the second the parent is missing and
  // cannot be made, because its own parent is a file.
  const std::pair<fs::path, std::string> cases[] = {
      {dir / "a-file" / "report.jsonl", "\"" + (dir / "a-file").string() + "\" is not a folder"},
      {dir / "a-file" / "reports" / "report.jsonl",
       "its folder \"" + (dir / "a-file" / "reports").string() + "\" is missing and cannot be created"},
  };
  for (const auto& [path, cause] : cases) {
    try {
      JobReportFile unwritable(path.string());
      ADD_FAILURE() << path << " opened";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(cause), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace orvex::cli
