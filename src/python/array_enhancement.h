#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "python/job_settings.h"

namespace orvex::python {

// orvex.enhance(): `image` (anything numpy.asarray takes) enhanced in memory as the
// command line enhances the picture a file decodes to, through the same engine
// (EnhancePicture), after the same memory check. The result has the image's shape, in
// uint8. Raises TypeError for an array of another dtype or shape, ValueError for one
// without pixels or too large a side, MemoryError for a job that cannot fit.
pybind11::array EnhanceArray(const pybind11::object& image, const JobSettings& settings,
                             const pybind11::object& progress);

}  // namespace orvex::python
