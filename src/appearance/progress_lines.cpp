/*
 * Turns columns started, or a share of work done, into log lines and progress fractions. Reach and
 * Finish both catch up through ColumnStarting, where next_column_ keeps them from announcing a
 * column twice.
 */
#include "appearance/progress_lines.h"

#include <algorithm>
#include <cmath>

namespace orvex {

void ProgressLines::Start() {
  log_.LogMessage("Calculating visual appearance...");
  log_.LogMessage("0%");
  if (progress_) progress_->Reached(0.0);
}

void ProgressLines::ColumnStarting(int x) {
  next_column_ = std::max(next_column_, x + 1);
  if (x > threshold_) {
    // With width 100 the step is 5, so column 6 writes "5%" and column 11 "10%".
    log_.LogMessage(std::to_string(threshold_ * 100 / width_) + "%");
    threshold_ += step_;
  }
  if (progress_ && width_ > 0) progress_->Reached(static_cast<double>(x) / width_);
}

void ProgressLines::Reach(double done, double total) {
  const double share = total > 0 ? std::min(1.0, done / total) : 1.0;
  // A share a rounding error below a whole column still starts it.
  const int columns = static_cast<int>(std::ceil(share * width_ - 1e-9));
  while (next_column_ < std::min(columns, width_)) ColumnStarting(next_column_);
}

void ProgressLines::Finish() {
  while (next_column_ < width_) ColumnStarting(next_column_);
  log_.LogMessage("100%");
  if (progress_) progress_->Reached(1.0);
}

}  // namespace orvex
