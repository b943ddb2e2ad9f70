#pragma once

#include <string>

#include "support/log_sink.h"
#include "support/work_progress.h"

namespace orvex {

// The percentage lines of the comparison pass. They depend on the working width alone,
// so every engine writes the same lines in the same order: "Calculating visual
// appearance...", "0%", one line at the start of every twentieth of the columns
// (every column when the width is below 20), and "100%" at the end.
// With `progress`, the columns done also go there as a fraction, every column: finer
// than the lines, for a progress bar.
class ProgressLines {
 public:
  ProgressLines(int width, LogSink& log, WorkProgress* progress = nullptr)
      : width_(width), log_(log), progress_(progress) {
    step_ = width / 20 > 0 ? width / 20 : 1;
    threshold_ = step_;
  }

  void Start();
  // Call before the work of column x begins, for x = 0, 1, ... in order.
  void ColumnStarting(int x);
  // For an engine whose work is not done column by column: `done` of `total` units of
  // work are done or under way, which stands for that share of the columns started.
  // Calls never go back.
  void Reach(double done, double total);
  // Starts the columns not started yet, then writes "100%".
  void Finish();

 private:
  int width_;
  LogSink& log_;
  WorkProgress* progress_;
  long long step_;
  long long threshold_;
  int next_column_ = 0;
};

}  // namespace orvex
