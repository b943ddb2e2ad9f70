#pragma once

#include <array>
#include <mutex>
#include <optional>
#include <vector>

#include "engine/image_job.h"

namespace orvex {

// The job list, shared between the window (which appends, removes and clears) and a batch
// run on a worker thread (which reads the count and a row before every image).
class JobTable {
 public:
  static constexpr int kCapacity = 500;

  // Appends at row JobCount(); false when the table is full.
  bool Append(const ImageJob& job);
  // Sets the count to 0; the rows keep their contents until they are written again.
  void Clear();
  // Removes the rows at `indices` (any order; repeats and rows not in use are ignored);
  // the rows after each move up, in their order.
  void RemoveRows(std::vector<int> indices);
  int JobCount() const;
  // Row `index` when it is in use, read under the lock.
  std::optional<ImageJob> Row(int index) const;

 private:
  mutable std::mutex mutex_;
  std::array<ImageJob, kCapacity> rows_{};
  int count_ = 0;
};

}  // namespace orvex
