/*
 * Decides which share of a job list this process takes. ChooseShard tries its sources in a fixed
 * order, command line first, and the first one present settles the matter, so a Slurm task id
 * hides a job completion index. Numbers from the environment pass through VariableNumber, which
 * parses them, and then Checked, which tests the range; both throw UsageError rather than let a
 * process run a wrong share.
 */
#include "cli/shard_choice.h"

#include <charconv>
#include <cstdlib>

namespace orvex::cli {
namespace {

// The fallback stands in only for an unset variable. One that is set must be a number from end to
// end: empty text, "12a" or a leading space throws.
long long VariableNumber(const Environment& environment, const std::string& name, long long fallback) {
  const std::optional<std::string> text = environment(name);
  if (!text) return fallback;
  long long value = 0;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (text->empty() || error != std::errc{} || end != text->data() + text->size())
    throw UsageError(name + "=\"" + *text + "\" is not a whole number (give --shard K/N or --no-shard)");
  return value;
}

// The bounds are tested before the casts: a count up to 1'000'000'000 fits a 32-bit int, and so
// does an index below it.
ShardChoice Checked(long long index, long long count, const std::string& origin, const std::string& told) {
  if (count < 1 || count > 1'000'000'000 || index < 0 || index >= count)
    throw UsageError(told + " is no share of a list: the index must be from 0 to the count less one "
                     "(give --shard K/N or --no-shard)");
  return {Shard{static_cast<int>(index), static_cast<int>(count)}, origin};
}

}  // namespace

std::optional<ShardChoice> ChooseShard(const CommandLine& command, const Environment& environment) {
  if (command.no_shard) return std::nullopt;
  if (command.shard) return ShardChoice{*command.shard, "--shard"};

  if (environment("SLURM_ARRAY_TASK_ID")) {
    const long long id = VariableNumber(environment, "SLURM_ARRAY_TASK_ID", 0);
    if (!environment("SLURM_ARRAY_TASK_COUNT"))
      throw UsageError("SLURM_ARRAY_TASK_ID is set but SLURM_ARRAY_TASK_COUNT is not: give --shard K/N or --no-shard");
    const long long count = VariableNumber(environment, "SLURM_ARRAY_TASK_COUNT", 0);
    const long long first = VariableNumber(environment, "SLURM_ARRAY_TASK_MIN", 0);
    const long long step = VariableNumber(environment, "SLURM_ARRAY_TASK_STEP", 1);
    const std::string told = "SLURM_ARRAY_TASK_ID " + std::to_string(id) + " (first " + std::to_string(first) +
                             ", step " + std::to_string(step) + ", " + std::to_string(count) + " tasks)";
    // Tasks 1, 3 and 5 have first 1, step 2 and count 3, so id 5 gives (5 - 1) / 2 = index 2.
    // Testing the step first keeps zero out of the remainder. An id between steps, such as 4, is
    // passed as -1, which Checked refuses with the same message as any index out of range.
    if (step < 1 || (id - first) % step != 0) return Checked(-1, count, "SLURM_ARRAY_TASK_ID", told);
    return Checked((id - first) / step, count, "SLURM_ARRAY_TASK_ID", told);
  }

  if (environment("JOB_COMPLETION_INDEX")) {
    const long long index = VariableNumber(environment, "JOB_COMPLETION_INDEX", 0);
    long long count = 0;
    // The option wins over the variable, which is then not even parsed.
    if (command.shard_count) count = *command.shard_count;
    else if (environment("ORVEX_SHARD_COUNT")) count = VariableNumber(environment, "ORVEX_SHARD_COUNT", 0);
    else
      throw UsageError("JOB_COMPLETION_INDEX is set: give the number of indexes with --shard-count N "
                       "(or ORVEX_SHARD_COUNT), or --no-shard");
    return Checked(index, count, "JOB_COMPLETION_INDEX",
                   "JOB_COMPLETION_INDEX " + std::to_string(index) + " of " + std::to_string(count));
  }
  if (command.shard_count)
    throw UsageError("--shard-count: no JOB_COMPLETION_INDEX is set to go with it (give --shard K/N)");
  return std::nullopt;
}

std::optional<std::string> ProcessEnvironment(const std::string& name) {
  if (const char* value = std::getenv(name.c_str())) return std::string(value);
  return std::nullopt;
}

}  // namespace orvex::cli
