#pragma once

#include <cstdint>
#include <vector>

#include "io/photo_codec.h"

namespace orvex::vips_codec {

// The metadata chunks a WebP result carries; an empty one is left out.
struct WebpChunks {
  std::vector<std::uint8_t> icc_profile;
  std::vector<std::uint8_t> exif;
  std::vector<std::uint8_t> xmp;
};

// Encodes `picture` as a lossy WebP file of `quality` (1..100) with libwebp itself, with
// the settings of libvips's saver (the same coded picture), with `alpha` (one byte a
// pixel, row by row; null for an opaque picture) and `chunks`, handing the file to
// `write`. libvips's saver hands libwebp the whole picture in one call that nothing
// reaches, seconds for a large photo. libwebp asks its progress hook at every percent of
// its work, which ends the encoding once `cancel` is set: false then, and `write` was
// given no whole file. It does not ask while it codes an alpha plane or writes out the
// coded picture at the end. Throws orvex::Error with libwebp's reason; an exception from
// `write` passes through as it is.
bool EncodeWebp(const Picture& picture, const std::uint8_t* alpha, int quality, const WebpChunks& chunks,
                const ByteSink& write, const CancellationToken& cancel);

}  // namespace orvex::vips_codec
