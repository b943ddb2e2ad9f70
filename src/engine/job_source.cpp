#include "engine/job_source.h"

#include <vector>

namespace orvex {

std::optional<SourcedJob> JobTableSource::Next() {
  const int row = next_row_;
  std::optional<ImageJob> job = jobs_.Row(row);
  if (!job) return std::nullopt;
  ++next_row_;
  // The list may have changed since the last image: its names are read again.
  std::vector<std::string> names;
  for (int i = 0; const std::optional<ImageJob> other = jobs_.Row(i); ++i) names.push_back(other->FileName);
  named_with_.emplace(names);
  return SourcedJob{SourcedJob::Kind::Job, std::move(*job), {}, row, row, &*named_with_};
}

}  // namespace orvex
