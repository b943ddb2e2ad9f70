#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace orvex {

// The picture file formats Orvex reads. Bitmaps go through our own codec; the others
// through the photo codec module (io/photo_codec.h).
enum class PictureFormat { Bmp, Jpeg, Png, Tiff, Webp, Heif };

// The first bytes of a file that SniffPictureFormat looks at: enough for every signature
// and for the brands of a HEIF file's type box.
inline constexpr std::size_t kSniffBytes = 64;

// The format of a file by its content (its first bytes, up to kSniffBytes), never its
// name: a photo saved under the wrong extension still opens, and a file that only
// claims a picture's extension is refused for what it is.
std::optional<PictureFormat> SniffPictureFormat(std::span<const std::uint8_t> head);

// "BMP", "JPEG", ..., as messages and the window name them.
std::string_view PictureFormatName(PictureFormat format);

// Whether Orvex writes results in `format` (HEIF is read only).
bool CanWrite(PictureFormat format);

// The extension a result in `format` gets, with its dot.
std::string_view ResultExtension(PictureFormat format);

// How a result is written.
struct SaveOptions {
  PictureFormat format = PictureFormat::Bmp;
  int quality = 95;  // 1..100, for JPEG and WebP
};

// Every extension under which the formats Orvex reads are usually found, for the
// open-picture dialog; lower case, without the dot.
std::span<const std::string_view> ReadableExtensions();

}  // namespace orvex
