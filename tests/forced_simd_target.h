#pragma once

#include <cstdint>

#include <hwy/targets.h>

namespace orvex::testing {

// Makes the dispatched kernels run on `target` for as long as the object lives, and
// gives them back the CPU's best target when it goes, also when a failed assertion leaves
// the test early.
class ForcedSimdTarget {
 public:
  explicit ForcedSimdTarget(std::int64_t target) { hwy::SetSupportedTargetsForTest(target); }
  ~ForcedSimdTarget() { hwy::SetSupportedTargetsForTest(0); }
  ForcedSimdTarget(const ForcedSimdTarget&) = delete;
  ForcedSimdTarget& operator=(const ForcedSimdTarget&) = delete;
};

}  // namespace orvex::testing
