#pragma once

#include <stdexcept>
#include <string>

namespace orvex {

// Raised at the boundaries (files, parameters, memory) with a message a user can act on:
// which file or option, and what is wrong. Numeric kernels never throw.
class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace orvex
