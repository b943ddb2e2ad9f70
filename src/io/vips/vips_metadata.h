#pragma once

#include <optional>

#include <vips/vips8>

#include "io/orientation.h"
#include "io/picture_extras.h"
#include "io/png_density.h"
#include "io/vips/webp_encoder.h"

namespace orvex::vips_codec {

// Sets aside what a loaded photo carries beside its colours, for the picture made
// upright by `orientation`: the EXIF block and its entries (without the orientation,
// which the pixels have taken, without the thumbnail, which shows them unprocessed, and
// without the resolution, which the result's saver writes from its own), the XMP (its
// orientation upright), IPTC and the resolution, for a PNG the one `png_density` read
// from its file. The colour profile is not kept: the pixels are in sRGB now.
void CopyMetadata(const vips::VImage& loaded, PictureFormat format, Orientation orientation,
                  const std::optional<PngDensity>& png_density, PictureExtras& extras);

// Gives `image` (the result about to be saved) what `extras` kept, the orientation
// "upright", and the sRGB profile its pixels are in. What a format cannot hold its saver
// leaves out.
void ApplyMetadata(const PictureExtras& extras, PictureFormat format, vips::VImage& image);

// The chunks libvips's WebP saver would write for a result of this size given what
// `extras` kept: the sRGB profile, the EXIF block made again from its entries with the
// result's resolution, size and orientation, and the XMP.
WebpChunks WebpMetadata(const PictureExtras& extras, int width, int height);

}  // namespace orvex::vips_codec
