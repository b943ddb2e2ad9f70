#pragma once

#include <optional>
#include <string>

#include <pybind11/pybind11.h>

#include "python/job_settings.h"

namespace orvex::python {

// orvex.enhance_file(): the job the command line runs for `source` with these settings,
// through the same runner (JobRunner): formats, orientation, colour profiles, metadata,
// the memory check, a result put in place whole. Saved under `result` when given, under
// the command line's name beside the source otherwise; returns the result's path.
// Raises ValueError for a result named with an extension of another format than the one
// it is saved in, or naming the source itself; the job's failures as RaiseJobFailure does.
std::string EnhanceFile(const std::string& source, const std::optional<std::string>& result,
                        const JobSettings& settings, ResultFormat format, double quality,
                        const pybind11::object& progress);

}  // namespace orvex::python
