#pragma once

#include <mutex>
#include <optional>
#include <vector>

#include "engine/image_job.h"

namespace orvex {

// The job list, shared between the window (which appends, removes and clears) and a batch
// run on a worker thread (which reads the count and a row before every image). How many
// jobs a list may hold is the front end's choice.
class JobTable {
 public:
  // Appends at row JobCount().
  void Append(const ImageJob& job);
  // Removes every row.
  void Clear();
  // Removes the rows at `indices` (any order; repeats and rows not in use are ignored);
  // the rows after each move up, in their order.
  void RemoveRows(std::vector<int> indices);
  int JobCount() const;
  // Row `index` when it is in use, read under the lock.
  std::optional<ImageJob> Row(int index) const;

 private:
  mutable std::mutex mutex_;
  std::vector<ImageJob> rows_;
};

}  // namespace orvex
