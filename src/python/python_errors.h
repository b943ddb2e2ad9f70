#pragma once

#include <exception>
#include <string>

namespace orvex::python {

// What a front end lets its Python user change after the system refused a resource.
inline constexpr const char* kResourceAdvice = "Fewer threads (threads=) or a smaller job may go through.";

// Raises the Python exception for what ended a job, worded as the command line words it
// (`message`, engine/job_failure.h): MemoryError for want of memory (the estimate's
// refusal with the need and the room, or a failed allocation), ValueError for a picture
// of more pixels than max_pixels allows, OSError for a file or a resource the system
// refused, RuntimeError for anything else. A Python exception already raised (a
// KeyboardInterrupt, a progress callback's) goes on as it is.
[[noreturn]] void RaiseJobFailure(std::exception_ptr failure, const std::string& message);

}  // namespace orvex::python
