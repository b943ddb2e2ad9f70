#include "engine/job_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvex {
namespace {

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

std::vector<std::string> Names(const JobTable& table) {
  std::vector<std::string> names;
  for (int i = 0; i < table.JobCount(); ++i) names.push_back(table.Row(i)->FileName);
  return names;
}

TEST(JobTable, RemovingRowsMovesTheRestUpInTheirOrder) {
  struct Case {
    const char* name;
    std::vector<int> removed;
    std::vector<std::string> left;
  };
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
    for (const char* name : {"a", "b", "c", "d", "e"}) table.Append(Named(name));
    table.RemoveRows(c.removed);
    EXPECT_EQ(Names(table), c.left);
    EXPECT_FALSE(table.Row(table.JobCount()));
    table.Append(Named("new"));
    EXPECT_EQ(table.Row(table.JobCount() - 1)->FileName, "new") << "appends after the rows left";
  }
}

}  // namespace
}  // namespace orvex
