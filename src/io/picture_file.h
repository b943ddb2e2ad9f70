#pragma once

#include <string>

#include "io/picture.h"

namespace orvex {

// Loads the picture file at `path` (the path's own bytes). Throws orvex::Error naming the
// file and the fault: missing, unreadable, not a regular file, not a supported picture,
// truncated, or a header that does not fit the file.
Picture LoadPicture(const std::string& path);

// Saves `picture` at `path` as a 24-bit bitmap, replacing an existing file whole or not
// at all (ReplacingFile). Throws orvex::Error naming the file and the system's reason.
void SavePicture(const Picture& picture, const std::string& path);

}  // namespace orvex
