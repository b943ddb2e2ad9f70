#include "engine/job_table.h"

#include <gtest/gtest.h>

namespace orvex {
namespace {

ImageJob Named(const std::string& name) {
  ImageJob job;
  job.FileName = name;
  return job;
}

TEST(JobTable, HoldsFiveHundredRowsInTheOrderAdded) {
  JobTable table;
  EXPECT_EQ(table.JobCount(), 0);
  EXPECT_FALSE(table.Row(0));
  for (int i = 0; i < JobTable::kCapacity; ++i) ASSERT_TRUE(table.Append(Named(std::to_string(i))));
  EXPECT_FALSE(table.Append(Named("501st")));
  EXPECT_EQ(table.JobCount(), 500);
  EXPECT_EQ(table.Row(0)->FileName, "0");
  EXPECT_EQ(table.Row(499)->FileName, "499");
  EXPECT_FALSE(table.Row(500));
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

}  // namespace
}  // namespace orvex
