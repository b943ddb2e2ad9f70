#pragma once

#include <exception>
#include <string>

namespace orvex {

// The one place where whatever ended a job becomes the message a user reads: an
// orvex::Error already says which file and what is wrong; anything else (memory, a
// thread or another resource the system refused, a library's own exception) is worded
// here with the file's name. `resource_advice` follows a resource the system refused:
// what the front end lets its user change.
std::string JobFailureMessage(const std::string& file_name, std::exception_ptr failure,
                              const std::string& resource_advice);

}  // namespace orvex
