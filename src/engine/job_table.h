#pragma once

#include <any>
#include <mutex>
#include <optional>
#include <vector>

#include "engine/image_job.h"

namespace orvex {

// The job list, shared between the window (which appends, removes, replaces and clears) and
// a batch run on a worker thread (which reads the count and a row before every image). How
// many jobs a list may hold is the front end's choice.
//
// Each row may carry a payload: whatever the front end keeps with the job for itself (the
// window: the numbers as the user typed them, and what the runs have said of the job). It
// moves and goes with its row, so the front end never keeps a second list in step with
// this one; the run never reads it.
class JobTable {
 public:
  // Appends at row JobCount().
  void Append(const ImageJob& job, std::any payload = {});
  // Removes every row.
  void Clear();
  // Removes the rows at `indices` (any order; repeats and rows not in use are ignored);
  // the rows after each move up, in their order.
  void RemoveRows(std::vector<int> indices);
  // Row `index` keeps its file and takes every parameter of `parameters`, and `payload`
  // in place of its own; false when the row is not in use. A run that has not reached
  // the row yet processes it with the new parameters.
  bool ReplaceParameters(int index, const ImageJob& parameters, std::any payload = {});
  // False when row `index` is not in use.
  bool SetPayload(int index, std::any payload);
  int JobCount() const;
  // Row `index` when it is in use, read under the lock.
  std::optional<ImageJob> Row(int index) const;
  // The payload of row `index`; empty when the row is not in use or has none.
  std::any Payload(int index) const;

 private:
  struct Entry {
    ImageJob job;
    std::any payload;
  };
  bool InUse(int index) const { return index >= 0 && static_cast<std::size_t>(index) < rows_.size(); }

  mutable std::mutex mutex_;
  std::vector<Entry> rows_;
};

}  // namespace orvex
