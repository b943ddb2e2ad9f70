#include "engine/job_table.h"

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
