#include "appearance/progress_lines.h"

namespace orvex {

void ProgressLines::Start() {
  log_.LogMessage("Calculating visual appearance...");
  log_.LogMessage("0%");
  if (progress_) progress_->Reached(0.0);
}

void ProgressLines::ColumnStarting(int x) {
  if (x > threshold_) {
    log_.LogMessage(std::to_string(threshold_ * 100 / width_) + "%");
    threshold_ += step_;
  }
  if (progress_ && width_ > 0) progress_->Reached(static_cast<double>(x) / width_);
}

void ProgressLines::Finish() {
  log_.LogMessage("100%");
  if (progress_) progress_->Reached(1.0);
}

}  // namespace orvex
