#pragma once

#include <cstdint>
#include <vector>

namespace orvex {

// A photo's metadata made to agree with its pixels once they are upright. Both work on
// the blocks as stored and leave a block they cannot make sense of as it is.

// The XMP packet with its tiff:Orientation, as an attribute or an element, saying 1
// (upright): a viewer that reads XMP would turn the upright pixels again otherwise.
std::vector<std::uint8_t> XmpUpright(std::vector<std::uint8_t> xmp);

// The EXIF block (with or without its "Exif\0\0" header) without its second directory,
// which holds the thumbnail: the thumbnail shows the picture before it was turned and
// processed. The directory is unlinked and the thumbnail's bytes cleared, so that
// neither a reader nor a writer of EXIF finds it.
std::vector<std::uint8_t> ExifWithoutThumbnail(std::vector<std::uint8_t> exif);

}  // namespace orvex
