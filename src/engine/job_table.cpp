/*
 * Each public method holds mutex_ while it touches rows_, so no thread sees a half-made change by
 * another. Reads return copies, which stay valid after the lock is released. Row numbers shift
 * when earlier rows are removed, so one obtained before a removal may name another job.
 */
#include "engine/job_table.h"

#include <algorithm>
#include <utility>

namespace orvex {

void JobTable::Append(const ImageJob& job, std::any payload) {
  std::lock_guard lock(mutex_);
  rows_.push_back({job, std::move(payload)});
}

void JobTable::Clear() {
  std::lock_guard lock(mutex_);
  rows_.clear();
}

void JobTable::RemoveRows(std::vector<int> indices) {
  // Sorted for the binary search below, before the lock is taken, since the list is this call's
  // own copy.
  std::sort(indices.begin(), indices.end());
  std::lock_guard lock(mutex_);
  std::size_t kept = 0;
  for (std::size_t row = 0; row < rows_.size(); ++row) {
    if (std::binary_search(indices.begin(), indices.end(), static_cast<int>(row))) continue;
    // Removing 1 and 3 from five rows moves row 2 to 1 and row 4 to 2, leaving kept at 3.
    if (kept != row) rows_[kept] = std::move(rows_[row]);
    ++kept;
  }
  rows_.resize(kept);
}

bool JobTable::ReplaceParameters(int index, const ImageJob& parameters, std::any payload) {
  std::lock_guard lock(mutex_);
  if (!InUse(index)) return false;
  Entry& entry = rows_[static_cast<std::size_t>(index)];
  ImageJob job = parameters;
  // Taken out before the assignment below replaces the whole entry.
  job.FileName = std::move(entry.job.FileName);
  entry = {std::move(job), std::move(payload)};
  return true;
}

bool JobTable::SetPayload(int index, std::any payload) {
  std::lock_guard lock(mutex_);
  if (!InUse(index)) return false;
  rows_[static_cast<std::size_t>(index)].payload = std::move(payload);
  return true;
}

int JobTable::JobCount() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(rows_.size());
}

std::optional<ImageJob> JobTable::Row(int index) const {
  std::lock_guard lock(mutex_);
  if (!InUse(index)) return std::nullopt;
  return rows_[static_cast<std::size_t>(index)].job;
}

std::any JobTable::Payload(int index) const {
  std::lock_guard lock(mutex_);
  if (!InUse(index)) return {};
  return rows_[static_cast<std::size_t>(index)].payload;
}

}  // namespace orvex
