#pragma once

#include <string>

#include "support/error.h"

namespace orvex {

// The error for a picture that cannot be loaded, in the one wording every loading step
// uses: which file, and what is wrong with it.
inline Error LoadError(const std::string& file_name, const std::string& what) {
  return Error("Cannot load \"" + file_name + "\": " + what);
}

}  // namespace orvex
