/*
 * Checks a table of jobs addressed by an index from zero, where a row can carry a payload of any
 * type beside its job. Most rows get their own file name as payload, so a payload that parts from
 * its row during removal or replacement shows as a mismatch. Indexes outside the rows in use must
 * give an empty or false result and leave the table unchanged.
 */
#include "engine/job_table.h"

#include <gtest/gtest.h>

#include <any>
#include <string>
#include <vector>

namespace orvex {
namespace {

// Everything but the name stays at its default, so a whole row can be compared with Named("a") to
// show it is untouched.
ImageJob Named(const std::string& name) {
  ImageJob job;
  job.FileName = name;
  return job;
}

// The window holds the list to 500 jobs; the table itself takes any number.
TEST(JobTable, HoldsItsRowsInTheOrderAdded) {
  JobTable table;
  EXPECT_EQ(table.JobCount(), 0);
  EXPECT_FALSE(table.Row(0));
  for (int i = 0; i < 600; ++i) table.Append(Named(std::to_string(i)));
  EXPECT_EQ(table.JobCount(), 600);
  EXPECT_EQ(table.Row(0)->FileName, "0");
  EXPECT_EQ(table.Row(599)->FileName, "599");
  EXPECT_FALSE(table.Row(600));
  EXPECT_FALSE(table.Row(-1));
}

TEST(JobTable, ClearingStartsAgainAtRowZero) {
  JobTable table;
  table.Append(Named("a"));
  table.Append(Named("b"));
  table.Clear();
  EXPECT_EQ(table.JobCount(), 0);
  EXPECT_FALSE(table.Row(0));
  table.Append(Named("c"));
  EXPECT_EQ(table.JobCount(), 1);
  EXPECT_EQ(table.Row(0)->FileName, "c");
}

// Row() is dereferenced unchecked, which holds because i stays below JobCount().
std::vector<std::string> Names(const JobTable& table) {
  std::vector<std::string> names;
  for (int i = 0; i < table.JobCount(); ++i) names.push_back(table.Row(i)->FileName);
  return names;
}

// The name a row's payload holds, as the tests below give each row its own name.
std::string PayloadName(const JobTable& table, int index) {
  // The local copy keeps the object alive that the pointer below points into. The cast gives null
  // for an empty payload or one of another type, so the tests must pass std::string and not a bare
  // literal.
  const std::any payload = table.Payload(index);
  const auto* name = std::any_cast<std::string>(&payload);
  return name ? *name : std::string("(none)");
}

TEST(JobTable, RemovingRowsMovesTheRestUpInTheirOrder) {
  struct Case {
    const char* name;
    std::vector<int> removed;
    std::vector<std::string> left;
  };
  // Indexes refer to the rows as they were before the call: {3, 1} takes out d and b, leaving a,
  // c, e. A repeated index counts once: {2, 2} removes c but not the d that moves into its place.
  const Case cases[] = {
      {"first", {0}, {"b", "c", "d", "e"}},
      {"last", {4}, {"a", "b", "c", "d"}},
      {"scattered, out of order", {3, 1}, {"a", "c", "e"}},
      {"repeated", {2, 2}, {"a", "b", "d", "e"}},
      {"every row", {0, 1, 2, 3, 4}, {}},
      {"rows not in use and negative ones", {-1, 5, 499}, {"a", "b", "c", "d", "e"}},
      {"none", {}, {"a", "b", "c", "d", "e"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JobTable table;
    for (const char* name : {"a", "b", "c", "d", "e"}) table.Append(Named(name), std::string(name));
    table.RemoveRows(c.removed);
    EXPECT_EQ(Names(table), c.left);
    for (int i = 0; i < table.JobCount(); ++i)
      EXPECT_EQ(PayloadName(table, i), table.Row(i)->FileName) << "a payload moves with its row";
    EXPECT_FALSE(table.Row(table.JobCount()));
    table.Append(Named("new"));
    EXPECT_EQ(table.Row(table.JobCount() - 1)->FileName, "new") << "appends after the rows left";
  }
}

// A row's parameters are replaced in place: it keeps its file and its place, takes the
// new payload, and no other row changes; a row not in use is left alone.
TEST(JobTable, ReplacingARowsParametersKeepsItsFileAndItsPlace) {
  JobTable table;
  for (const char* name : {"a", "b", "c"}) table.Append(Named(name), std::string(name));
  // This name must be ignored, since the row keeps its own file.
  ImageJob parameters = Named("not taken");
  parameters.SubsetMode = SubsetMode::Subsampled;
  parameters.SubFactor = 4;
  parameters.Alfa = 0.5f;
  parameters.ResultFormat = PictureFormat::Png;

  ASSERT_TRUE(table.ReplaceParameters(1, parameters, std::string("b replaced")));
  // Comparing the whole job also catches a parameter that was not carried over.
  ImageJob expected = parameters;
  expected.FileName = "b";
  EXPECT_EQ(*table.Row(1), expected);
  EXPECT_EQ(PayloadName(table, 1), "b replaced");
  EXPECT_EQ(*table.Row(0), Named("a"));
  EXPECT_EQ(*table.Row(2), Named("c"));
  EXPECT_EQ(PayloadName(table, 0), "a");
  EXPECT_EQ(PayloadName(table, 2), "c");

  // Leaving out the payload clears the old one; "a" must not linger beside the new parameters.
  EXPECT_TRUE(table.ReplaceParameters(0, parameters)) << "a replacement without a payload";
  EXPECT_EQ(PayloadName(table, 0), "(none)");
  // With three rows, 3 is the first index past the end.
  for (int not_in_use : {-1, 3}) {
    EXPECT_FALSE(table.ReplaceParameters(not_in_use, parameters)) << not_in_use;
    EXPECT_FALSE(table.SetPayload(not_in_use, std::string("x"))) << not_in_use;
  }
  EXPECT_EQ(table.JobCount(), 3);
  EXPECT_TRUE(table.SetPayload(2, std::string("c again")));
  EXPECT_EQ(PayloadName(table, 2), "c again");
  EXPECT_EQ(table.Row(2)->FileName, "c");
}

}  // namespace
}  // namespace orvex
