#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "io/picture.h"
#include "io/picture_format.h"

namespace orvex {

// What a photo carries beside its colours: set aside when it is loaded, passed through the
// job untouched, and given back when its result is saved, into every result format that
// can hold it. A bitmap source has none of it.
struct PictureExtras {
  PictureExtras() = default;
  // Move-only, like Picture: the alpha plane is as large as a picture's channel.
  PictureExtras(PictureExtras&&) noexcept = default;
  PictureExtras& operator=(PictureExtras&&) noexcept = default;
  PictureExtras(const PictureExtras&) = delete;
  PictureExtras& operator=(const PictureExtras&) = delete;

  // The format the source was read in; a result "in the same format" is saved in it.
  PictureFormat source_format = PictureFormat::Bmp;

  // Opacity, one byte a pixel, rows from the top of the upright picture; empty for an
  // opaque picture.
  std::vector<std::uint8_t> alpha;

  // The EXIF block as stored, and its entries as the photo library names and renders them
  // ("exif-ifd0-Make", "Canon (Canon, ASCII, 6 components, 6 bytes)"). Saving rebuilds the
  // block from the entries, so an entry left out here is left out of the result: the
  // orientation is not among them (the pixels are upright now), nor the thumbnail (it
  // shows the unprocessed picture).
  std::vector<std::uint8_t> exif;
  std::vector<std::pair<std::string, std::string>> exif_entries;
  std::vector<std::uint8_t> xmp;
  std::vector<std::uint8_t> iptc;

  // Pixels a millimetre across and down the upright picture, 0 when the source does not
  // say, and the unit the source stated them in ("in", "cm"; empty when unknown).
  double x_pixels_per_mm = 0;
  double y_pixels_per_mm = 0;
  std::string resolution_unit;
};

// A picture as loaded: its colours, and what was set aside beside them.
struct LoadedPicture {
  Picture picture;
  PictureExtras extras;
};

}  // namespace orvex
