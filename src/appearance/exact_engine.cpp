/*
 * Runs the pass as many small tasks, each covering a short run of rows in one column. Before any
 * task starts, the input and weights are scanned to choose between a whole-number summation and
 * one for any values, and the tables the tasks share are prepared. All tasks then use that one
 * choice and read the same ExactPass.
 */
#include "appearance/exact_engine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "appearance/exact_kernel.h"
#include "appearance/exact_levels.h"
#include "appearance/input_range.h"
#include "appearance/mirrored_weights.h"
#include "appearance/progress_lines.h"
#include "support/parallel_tasks.h"

namespace orvex {
namespace {

// Every float is exactly representable as a double, so the copy changes no value.
PlaneSet<double> InDouble(const FloatPlaneSet& input, int width, int height) {
  PlaneSet<double> planes(width, height);
  for (int c = 0; c < FloatPlaneSet::kChannels; ++c)
    for (int x = 0; x < width; ++x)
      std::copy(input.column(c, x), input.column(c, x) + height, planes.column(c, x));
  return planes;
}

}  // namespace

std::size_t ExactWorkingBytes(int width, int height, Shape shape) {
  if (width <= 0 || height <= 0) return 0;
  const std::size_t columns = static_cast<std::size_t>(width);
  // Row offsets run from -(height - 1) to height - 1, which is 2 * height - 1 of them: 5 for a
  // height of 3. The extra block of rows matches the padding given to MirroredWeights below.
  const std::size_t mirrored = columns * static_cast<std::size_t>(2 * height - 1 + kExactBlockRows);
  const std::size_t pixels = columns * static_cast<std::size_t>(height);
  std::size_t bytes = mirrored * sizeof(float);
  // These are the level factors and the double copy of the input. They are counted for every Slope
  // pass, even one that ends up on the any-values path and allocates neither, so the figure is an
  // upper bound.
  if (shape == Shape::Slope) bytes += mirrored * sizeof(double) + FloatPlaneSet::kChannels * pixels * sizeof(double);
  return bytes;
}

bool ComputeVisualAppearanceExact(const FloatPlaneSet& input, FloatPlaneSet& output, int width,
                                  int height, Shape shape, float inverse_slope,
                                  const DistanceTable& weights, const PassContext& context) {
  ProgressLines progress(width, context.log, context.progress);
  progress.Start();
  // An empty pass still closes its progress and counts as completed.
  if (width <= 0 || height <= 0) {
    progress.Finish();
    return true;
  }

  const std::int64_t level_count = LevelCount(shape, inverse_slope);
  const InputRange input_range = ScanInput(input, width, height);
  const WeightRange weight_range = ScanWeights(weights, width, height);
  // All three conditions are needed; if one fails, every block goes through SumBlockAnyValues.
  const bool whole_number_path =
      input_range.whole_numbers && weight_range.usable && SlopeUsable(shape, inverse_slope);

  MirroredWeights mirrored(weights, width, height, kExactBlockRows);
  LevelFormula formula = LevelFormula::Quotient;
  PlaneSet<double> input_as_double;
  if (whole_number_path && shape == Shape::Slope) {
    // The formula is chosen from the largest level difference that matters, capped by the level
    // count, and the smallest positive weight. AddLevelFactors must receive the same formula that
    // the pass carries.
    formula = ChooseLevelFormula(inverse_slope, std::min(level_count, input_range.largest_difference),
                                 weight_range.smallest_positive);
    mirrored.AddLevelFactors(weights, formula, inverse_slope);
    input_as_double = InDouble(input, width, height);
  }

  // The pass keeps a pointer to input_as_double, which stays empty unless the branch above filled
  // it; the local must outlive RunTasks.
  const ExactPass pass{input,   output,   width,          height,          shape, inverse_slope,
                       level_count, formula, weights, mirrored, context.cancel, &input_as_double};
  // Rounds up so a partial last block gets a task. With blocks of 8 rows, a height of 20 would
  // need 3.
  const int blocks_per_column = (height + kExactBlockRows - 1) / kExactBlockRows;
  const int tasks = width * blocks_per_column;
  const bool completed = RunTasks(
      tasks, ThreadsFor(context.threads),
      [&](int task) {
        // Tasks are numbered down each column in turn. With 3 blocks per column, task 7 is column
        // 2, block 1; min then shortens the last block to the rows that remain.
        const int first_row = task % blocks_per_column * kExactBlockRows;
        const PixelBlock block{task / blocks_per_column, first_row,
                               std::min(kExactBlockRows, height - first_row)};
        return whole_number_path ? SumBlockWholeNumbers(pass, block) : SumBlockAnyValues(pass, block);
      },
      [&](int tasks_started) { progress.Reach(tasks_started, tasks); });
  // A stopped pass skips Finish, and the output may already hold some finished blocks.
  if (!completed) return false;
  progress.Finish();
  return true;
}

}  // namespace orvex
