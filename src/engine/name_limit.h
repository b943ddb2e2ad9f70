#pragma once

#include <cstddef>
#include <string>

namespace orvex {

// The longest name, in bytes, the file system of `folder` gives a file (NAME_MAX, as
// pathconf tells it); 255, the usual limit, where the system does not say.
std::size_t LongestNameIn(const std::string& folder);

// Throws orvex::Error naming `path` when its last component is longer than its folder's
// file system takes: found before a job's work rather than when its result is renamed
// into place at the end.
void RequireNameFits(const std::string& path);

}  // namespace orvex
