#pragma once

#include <string>

namespace orvex {

// What the system says of error number `error` (an errno value), in the C library's words
// ("No space left on device", "Too many levels of symbolic links"), but for a missing file,
// which every message of a run words alike.
std::string SystemErrorText(int error);

}  // namespace orvex
