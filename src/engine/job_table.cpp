#include "engine/job_table.h"

#include <algorithm>

namespace orvex {

void JobTable::Append(const ImageJob& job) {
  std::lock_guard lock(mutex_);
  rows_.push_back(job);
}

void JobTable::Clear() {
  std::lock_guard lock(mutex_);
  rows_.clear();
}

void JobTable::RemoveRows(std::vector<int> indices) {
  std::sort(indices.begin(), indices.end());
  std::lock_guard lock(mutex_);
  std::size_t kept = 0;
  for (std::size_t row = 0; row < rows_.size(); ++row) {
    if (std::binary_search(indices.begin(), indices.end(), static_cast<int>(row))) continue;
    if (kept != row) rows_[kept] = std::move(rows_[row]);
    ++kept;
  }
  rows_.resize(kept);
}

int JobTable::JobCount() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(rows_.size());
}

std::optional<ImageJob> JobTable::Row(int index) const {
  std::lock_guard lock(mutex_);
  if (index < 0 || static_cast<std::size_t>(index) >= rows_.size()) return std::nullopt;
  return rows_[static_cast<std::size_t>(index)];
}

}  // namespace orvex
