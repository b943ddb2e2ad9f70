#pragma once

#include <filesystem>
#include <string>

#include "engine/image_job.h"
#include "io/picture.h"
#include "io/picture_format.h"

namespace orvex::testing {

// What the tests of previews and contact sheets share: photos to run them on, and the
// pictures the program should have saved, computed here through the engine's own
// SettingsPreview on the photo as the program decodes it.

// A width x height photo with a photo's mix of smooth areas and edges, saved at `path`
// in `format` (a bitmap written by hand, the others by libvips).
void MakePhoto(const std::filesystem::path& path, PictureFormat format, int width, int height, unsigned seed);

// The fast view of `job` on the picture at `source`, decoded as the program decodes it,
// with its longer side at most `longest_side`.
Picture FastViewOfFile(const std::string& source, const ImageJob& job, int longest_side);

// The picture at `path` as libvips reads it: 8-bit RGB without alpha, or a failed
// expectation.
Picture ReadSaved(const std::filesystem::path& path);

// The first pixel at which `saved` differs from `expected`, or empty when they are equal
// in size and in every sample.
std::string FirstDifference(const Picture& saved, const Picture& expected);

// The part of `picture` of `width` x `height` from (left, top).
Picture Crop(const Picture& picture, int left, int top, int width, int height);

}  // namespace orvex::testing
