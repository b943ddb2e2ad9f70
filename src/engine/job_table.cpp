#include "engine/job_table.h"

#include <algorithm>

namespace orvex {

bool JobTable::Append(const ImageJob& job) {
  std::lock_guard lock(mutex_);
  if (count_ >= kCapacity) return false;
  rows_[static_cast<std::size_t>(count_)] = job;
  ++count_;
  return true;
}

void JobTable::Clear() {
  std::lock_guard lock(mutex_);
  count_ = 0;
}

void JobTable::RemoveRows(std::vector<int> indices) {
  std::sort(indices.begin(), indices.end());
  std::lock_guard lock(mutex_);
  int kept = 0;
  for (int row = 0; row < count_; ++row) {
    if (std::binary_search(indices.begin(), indices.end(), row)) continue;
    if (kept != row) rows_[static_cast<std::size_t>(kept)] = std::move(rows_[static_cast<std::size_t>(row)]);
    ++kept;
  }
  count_ = kept;
}

int JobTable::JobCount() const {
  std::lock_guard lock(mutex_);
  return count_;
}

std::optional<ImageJob> JobTable::Row(int index) const {
  std::lock_guard lock(mutex_);
  if (index < 0 || index >= count_) return std::nullopt;
  return rows_[static_cast<std::size_t>(index)];
}

}  // namespace orvex
