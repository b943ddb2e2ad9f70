#pragma once

#include <string>

#include "io/picture.h"

namespace orvex {

// Loads the picture file at `path` (the path's own bytes). Throws orvex::Error naming the
// file and the fault: missing, unreadable, not a regular file, not a supported picture,
// truncated, or a header that does not fit the file.
Picture LoadPicture(const std::string& path);

// A picture loaded for looking at rather than processing: reduced by a whole factor so
// that it fits within the bounds asked for, with the size of the picture in the file.
struct BoundedPicture {
  Picture picture;
  int full_width = 0;
  int full_height = 0;
};

// Loads the picture at `path` no larger than max_width x max_height (ReducePicture).
// Throws as LoadPicture does. A format that can decode at a reduced size does so here.
BoundedPicture LoadPictureWithin(const std::string& path, int max_width, int max_height);

// Whether the file at `path` is a regular file whose first bytes are the headers of a
// picture that LoadPicture reads: the one test of what counts as a picture before a job
// is made of a file. The headers are judged against the file's size, the pixels are not
// read. Never throws.
bool IsReadablePicture(const std::string& path);

// Saves `picture` at `path` as a 24-bit bitmap, replacing an existing file whole or not
// at all (ReplacingFile). Throws orvex::Error naming the file and the system's reason.
void SavePicture(const Picture& picture, const std::string& path);

}  // namespace orvex
