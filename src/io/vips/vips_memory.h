#pragma once

#include <cstddef>
#include <cstdint>

#include <vips/vips8>

#include "io/picture_format.h"

namespace orvex::vips_codec {

// What libvips and the library under it hold while `image` (a loaded header) is decoded,
// beyond the picture and the alpha plane it is decoded into.
std::size_t DecodingBytes(const vips::VImage& image, PictureFormat format, std::uint64_t file_bytes);

// What libvips and the library under it hold while a picture of this size is encoded.
std::size_t EncodingBytes(const SaveOptions& options, int width, int height, bool has_alpha);

}  // namespace orvex::vips_codec
