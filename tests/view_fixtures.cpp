/*
 * Makes the photos that view tests start from, and the pictures they compare. A Picture and the
 * Bgr pixels hold blue first while libvips holds red first, so MakePhoto swaps samples on the way
 * into libvips and ReadSaved swaps them on the way out. ReadSaved and FastViewOfFile both return a
 * Picture, so FirstDifference can compare a saved file with a computed view, whole or cut by Crop.
 */
#include "view_fixtures.h"

#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include <vips/vips8>

#include "engine/settings_preview.h"
#include "io/picture_file.h"
#include "photo_fixtures.h"
#include "test_images.h"

namespace orvex::testing {

void MakePhoto(const std::filesystem::path& path, PictureFormat format, int width, int height, unsigned seed) {
  const std::vector<Bgr> pixels = PhotoLikePixels(width, height, seed);
  if (format == PictureFormat::Bmp) return WriteFile(path, HandMadeBmp24(width, height, pixels));
  std::vector<int> samples;
  samples.reserve(pixels.size() * 3);
  for (const Bgr& p : pixels) samples.insert(samples.end(), {p[2], p[1], p[0]});
  SaveFixture(ImageFromSamples(width, height, 3, samples, false, VIPS_INTERPRETATION_sRGB), path, format);
}

Picture FastViewOfFile(const std::string& source, const ImageJob& job, int longest_side) {
  SettingsPreview preview(std::make_shared<const Picture>(LoadPicture(source)), longest_side);
  const CancellationToken cancel;
  std::optional<PreviewPicture> view = preview.Fast(job, cancel);
  if (!view) throw std::runtime_error("the fast view was not computed");
  return std::move(view->picture);
}

Picture ReadSaved(const std::filesystem::path& path) {
  const vips::VImage image = Inspect(path);
  // The copy below steps three one-byte samples per pixel, so another layout has to be refused
  // before the buffer is read.
  if (image.bands() != 3 || image.format() != VIPS_FORMAT_UCHAR)
    throw std::runtime_error(path.string() + " is not 8-bit RGB");
  std::size_t size = 0;
  // The buffer comes from GLib's allocator and belongs to the caller; this holder frees it even if
  // making the Picture throws.
  const std::unique_ptr<void, decltype(&g_free)> memory(image.write_to_memory(&size), g_free);
  Picture picture(image.width(), image.height());
  const auto* samples = static_cast<const std::uint8_t*>(memory.get());
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      // Rows are packed without padding: in a picture 100 wide, pixel (2, 1) starts at byte 3 * (1
      // * 100 + 2) = 306.
      const std::uint8_t* rgb = samples + 3 * (static_cast<std::size_t>(y) * picture.width() + x);
      std::uint8_t* bgr = picture.row(y) + 3 * static_cast<std::size_t>(x);
      bgr[0] = rgb[2];
      bgr[1] = rgb[1];
      bgr[2] = rgb[0];
    }
  return picture;
}

std::string FirstDifference(const Picture& saved, const Picture& expected) {
  // Sizes go first because the loops walk both pictures by the saved one's width and height.
  if (saved.width() != expected.width() || saved.height() != expected.height())
    return "saved " + std::to_string(saved.width()) + " x " + std::to_string(saved.height()) + ", expected " +
           std::to_string(expected.width()) + " x " + std::to_string(expected.height());
  for (int y = 0; y < saved.height(); ++y)
    if (std::memcmp(saved.row(y), expected.row(y), 3 * static_cast<std::size_t>(saved.width())) != 0)
      for (int x = 0; x < saved.width(); ++x)
        if (std::memcmp(saved.row(y) + 3 * x, expected.row(y) + 3 * x, 3) != 0)
          return "pixel " + std::to_string(x) + ", " + std::to_string(y) + " differs";
  return {};
}

// Nothing is clamped: left + width and top + height must stay within the picture.
Picture Crop(const Picture& picture, int left, int top, int width, int height) {
  Picture part(width, height);
  for (int y = 0; y < height; ++y)
    std::memcpy(part.row(y), picture.row(top + y) + 3 * static_cast<std::size_t>(left), 3 * static_cast<std::size_t>(width));
  return part;
}

}  // namespace orvex::testing
