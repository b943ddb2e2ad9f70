#pragma once

#include <vips/vips8>

#include "io/orientation.h"
#include "io/picture_extras.h"

namespace orvex::vips_codec {

// Sets aside what a loaded photo carries beside its colours, for the picture made
// upright by `orientation`: the EXIF block and its entries (without the orientation,
// which the pixels have taken, and without the thumbnail's), XMP, IPTC and the
// resolution. The colour profile is not kept: the pixels are in sRGB now.
void CopyMetadata(const vips::VImage& loaded, PictureFormat format, Orientation orientation,
                  PictureExtras& extras);

// Gives `image` (the result about to be saved) what `extras` kept, the orientation
// "upright", and the sRGB profile its pixels are in. What a format cannot hold its saver
// leaves out.
void ApplyMetadata(const PictureExtras& extras, PictureFormat format, vips::VImage& image);

}  // namespace orvex::vips_codec
