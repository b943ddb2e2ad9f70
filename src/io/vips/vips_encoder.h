#pragma once

#include "io/photo_codec.h"
#include "io/vips/webp_encoder.h"

namespace orvex::vips_codec {

// Encodes `picture` (and its alpha plane, where the format holds one) through libvips's
// saver for `options.format` (a WebP file through libwebp itself, webp_encoder.h), with
// what `extras` kept and the sRGB profile, handing the bytes to `write` as the saver
// produces them. False when `cancel` is set before the end, the saver stopped within a
// strip of rows. Throws orvex::Error with libvips's reason; an exception from `write`
// passes through as it is.
bool EncodePhoto(const Picture& picture, const PictureExtras& extras, const SaveOptions& options,
                 const ByteSink& write, const CancellationToken& cancel);

// The metadata chunks a WebP result of this size carries (WebpMetadata). Throws
// orvex::Error with libvips's reason.
WebpChunks WebpResultChunks(const PictureExtras& extras, int width, int height);

}  // namespace orvex::vips_codec
