/*
 * Checks which shard of the images a run takes, given its arguments and the variables a scheduler
 * sets. Each case goes through Choose, which parses the arguments and hands ChooseShard a lookup
 * into the case's own map, so the real environment plays no part. A case expects a shard, no
 * shard, or a UsageError whose message contains a given text.
 */
#include "cli/shard_choice.h"

#include <map>

#include <gtest/gtest.h>

namespace orvex::cli {
namespace {

struct ShardCase {
  const char* name;
  std::vector<std::string> arguments;
  std::map<std::string, std::string> environment;
  std::optional<std::pair<int, int>> shard;  // index, count; nothing: every image
  const char* refusal = nullptr;  // a part of the UsageError's message
};

// A variable missing from the map is reported as nullopt, which keeps unset apart from set but
// empty.
std::optional<ShardChoice> Choose(const ShardCase& c) {
  const CommandLine command = ParseCommandLine(c.arguments);
  return ChooseShard(command, [&](const std::string& name) -> std::optional<std::string> {
    const auto value = c.environment.find(name);
    if (value == c.environment.end()) return std::nullopt;
    return value->second;
  });
}

// Indexes count from 0. A Slurm task's index is its id less the minimum, divided by the step: id 4
// with minimum 1 gives 3, and id 8 in steps of 4 gives 2. Id 3 in steps of 2 falls between tasks
// and is refused, as is index 2 of 2.
TEST(ShardChoice, FromTheOptionOrTheSchedulersVariables) {
  const std::map<std::string, std::string> slurm_task_2_of_4{{"SLURM_ARRAY_TASK_ID", "2"},
                                                             {"SLURM_ARRAY_TASK_COUNT", "4"}};
  const ShardCase cases[] = {
      {"NothingSet", {"a.jpg"}, {}, std::nullopt},
      {"Option", {"--shard", "1/3", "a.jpg"}, {}, std::pair(1, 3)},
      {"SlurmTask", {"a.jpg"}, slurm_task_2_of_4, std::pair(2, 4)},
      // --array=1-4 numbers its tasks from 1, --array=0-12:4 in steps of 4.
      {"SlurmFromOne", {"a.jpg"}, {{"SLURM_ARRAY_TASK_ID", "4"}, {"SLURM_ARRAY_TASK_COUNT", "4"}, {"SLURM_ARRAY_TASK_MIN", "1"}},
       std::pair(3, 4)},
      {"SlurmInSteps", {"a.jpg"},
       {{"SLURM_ARRAY_TASK_ID", "8"}, {"SLURM_ARRAY_TASK_COUNT", "4"}, {"SLURM_ARRAY_TASK_MIN", "0"}, {"SLURM_ARRAY_TASK_STEP", "4"}},
       std::pair(2, 4)},
      {"OptionBeforeSlurm", {"--shard", "0/2", "a.jpg"}, slurm_task_2_of_4, std::pair(0, 2)},
      {"NoShardInSlurm", {"--no-shard", "a.jpg"}, slurm_task_2_of_4, std::nullopt},
      {"IndexedJobWithCount", {"--shard-count", "5", "a.jpg"}, {{"JOB_COMPLETION_INDEX", "4"}}, std::pair(4, 5)},
      {"IndexedJobWithVariable", {"a.jpg"}, {{"JOB_COMPLETION_INDEX", "0"}, {"ORVEX_SHARD_COUNT", "3"}}, std::pair(0, 3)},
      {"IndexedJobWithoutCount", {"a.jpg"}, {{"JOB_COMPLETION_INDEX", "0"}}, std::nullopt, "--shard-count"},
      {"IndexBeyondCount", {"--shard-count", "2", "a.jpg"}, {{"JOB_COMPLETION_INDEX", "2"}}, std::nullopt,
       "JOB_COMPLETION_INDEX 2 of 2"},
      {"SlurmWithoutCount", {"a.jpg"}, {{"SLURM_ARRAY_TASK_ID", "1"}}, std::nullopt, "SLURM_ARRAY_TASK_COUNT"},
      {"SlurmIdNotANumber", {"a.jpg"}, {{"SLURM_ARRAY_TASK_ID", "x1"}, {"SLURM_ARRAY_TASK_COUNT", "4"}}, std::nullopt,
       "SLURM_ARRAY_TASK_ID=\"x1\""},
      {"SlurmIdOffTheSteps", {"a.jpg"},
       {{"SLURM_ARRAY_TASK_ID", "3"}, {"SLURM_ARRAY_TASK_COUNT", "4"}, {"SLURM_ARRAY_TASK_STEP", "2"}}, std::nullopt,
       "SLURM_ARRAY_TASK_ID 3"},
      {"CountWithoutIndex", {"--shard-count", "2", "a.jpg"}, {}, std::nullopt, "JOB_COMPLETION_INDEX"},
  };
  for (const ShardCase& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      const std::optional<ShardChoice> choice = Choose(c);
      // Reached when nothing was thrown, so a case that expects a refusal fails here.
      ASSERT_EQ(c.refusal, nullptr) << "accepted";
      // Has to stop the test on a mismatch, because c.shard is dereferenced below.
      ASSERT_EQ(choice.has_value(), c.shard.has_value());
      if (choice) {
        EXPECT_EQ(std::pair(choice->shard.index, choice->shard.count), *c.shard);
      }
    } catch (const UsageError& e) {
      // Guards the search below, which must not be given a null pointer.
      ASSERT_NE(c.refusal, nullptr) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace orvex::cli
