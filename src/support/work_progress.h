#pragma once

namespace orvex {

// How far a long stage has got, for a progress bar: the log's percentage lines are for
// reading, too coarse for a bar and not to be parsed. Called from the stage's reporting
// thread (the one that writes its log lines), with fractions that never decrease.
class WorkProgress {
 public:
  virtual ~WorkProgress() = default;
  // `fraction` of the stage's work is done, 0 ... 1.
  virtual void Reached(double fraction) = 0;
};

}  // namespace orvex
