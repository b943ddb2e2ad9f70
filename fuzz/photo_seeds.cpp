// Writes the photo fuzzer's seeds into the folder it is given: small photos of every
// format and layout the tests make, through the tests' own fixtures.
#include <filesystem>
#include <iostream>
#include <string>

#include "photo_fixtures.h"
#include "test_images.h"

namespace {

using orvex::PictureFormat;
using vips::VImage;
namespace fs = std::filesystem;
namespace t = orvex::testing;

}  // namespace

// Builds a handful of source images once, then saves them in several formats and layouts. A wrong
// argument count returns 2 before anything is created.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: photo_seeds FOLDER\n";
    return 2;
  }
  const fs::path folder = argv[1];
  fs::create_directories(folder);
  const VImage blocks = t::BlockImage(3, 2);
  // The metadata goes on a copy, because blocks itself is saved many times below and must stay
  // free of orientation and profile.
  VImage turned = blocks.copy();
  // EXIF orientation 6 means a quarter turn for display, so the upright width and height are the
  // stored ones swapped.
  turned.set(VIPS_META_ORIENTATION, 6);
  turned = t::WithExif(turned);
  VImage tagged = blocks.copy();
  const auto profile = t::AdobeRgbProfile();
  // libvips takes its own copy of the profile bytes, so the image does not depend on the local
  // buffer.
  vips_image_set_blob_copy(tagged.get_image(), VIPS_META_ICC_NAME, profile.data(), profile.size());
  // Sixteen samples make 2 x 2 pixels of four bands, the fourth being alpha. Values run from 0 to
  // 65535, so they do not fit in 8 bits.
  const VImage deep = t::ImageFromSamples(2, 2, 4, {0, 128, 25829, 65535, 1, 2, 3, 4, 9, 99, 999, 9999,
                                                    65535, 0, 65535, 0},
                                          true, VIPS_INTERPRETATION_RGB16);
  const VImage gray_alpha = t::ImageFromSamples(2, 1, 2, {10, 200, 90, 30}, false, VIPS_INTERPRETATION_B_W);
  const VImage cmyk = t::ImageFromSamples(2, 1, 4, {0, 0, 0, 0, 255, 0, 0, 255}, false, VIPS_INTERPRETATION_CMYK);

  // libvips deletes an option set once an operation has used it, so each save below builds its own
  // instead of sharing one.
  const auto save = [&](const VImage& image, const char* name, PictureFormat format, vips::VOption* options = nullptr) {
    t::SaveFixture(image, folder / name, format, options);
  };
  save(blocks, "baseline.jpg", PictureFormat::Jpeg);
  save(blocks, "progressive.jpg", PictureFormat::Jpeg, VImage::option()->set("interlace", true));
  save(turned, "turned.jpg", PictureFormat::Jpeg);
  save(tagged, "adobe.jpg", PictureFormat::Jpeg);
  save(cmyk, "cmyk.jpg", PictureFormat::Jpeg);
  save(blocks, "plain.png", PictureFormat::Png);
  save(blocks, "interlaced.png", PictureFormat::Png, VImage::option()->set("interlace", true));
  save(turned, "turned.png", PictureFormat::Png);
  // The 16-bit image goes only to PNG and TIFF, which can store that depth; JPEG could hold
  // neither it nor the alpha band.
  save(deep, "deep.png", PictureFormat::Png);
  save(gray_alpha, "gray_alpha.png", PictureFormat::Png);
  save(blocks, "plain.tif", PictureFormat::Tiff);
  save(deep, "deep.tif", PictureFormat::Tiff);
  // TIFF requires tile sides that are multiples of 16.
  save(blocks, "tiled.tif", PictureFormat::Tiff, VImage::option()->set("tile", true)->set("tile_width", 16)->set("tile_height", 16));
  save(blocks, "lossy.webp", PictureFormat::Webp);
  save(gray_alpha, "lossless_alpha.webp", PictureFormat::Webp, VImage::option()->set("lossless", true));
  save(blocks, "hevc.heic", PictureFormat::Heif);
  // HEIC and AVIF share the Heif format value; the compression option is what selects AV1 here.
  save(blocks, "av1.avif", PictureFormat::Heif, VImage::option()->set("compression", VIPS_FOREIGN_HEIF_COMPRESSION_AV1));
  return 0;
}
