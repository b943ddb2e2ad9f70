#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orvex {

// The picture file formats Orvex reads. Bitmaps go through our own codec; the others
// through the photo codec module (io/photo_codec.h).
enum class PictureFormat : std::int32_t { Bmp, Jpeg, Png, Tiff, Webp, Heif };

// The first bytes of a file that SniffPictureFormat looks at: enough for every signature
// and for the brands of a HEIF file's type box.
inline constexpr std::size_t kSniffBytes = 64;

// Everything the program knows of a format, in one place: telling files apart, result
// names, the command line's --format and its help, the report, the window's "Save as"
// and open dialog, and the messages read these rows. A new format is a value of
// PictureFormat, a row here, and its reader and writer (io/picture_file.cpp, or the photo
// codec module's io/vips/ files).
struct PictureFormatRow {
  PictureFormat format;
  std::string_view name;              // "JPEG": as messages and the window name it
  std::string_view word;              // "jpeg": as --format and the report name it
  std::string_view result_extension;  // with its dot
  // The extensions its files usually have, lower case without the dot, for the open
  // dialog; and its MIME types, which the desktop entry declares.
  std::span<const std::string_view> extensions;
  std::span<const std::string_view> mime_types;
  // Whether a file's first bytes (up to kSniffBytes) are this format's.
  bool (*signature)(std::span<const std::uint8_t> head);
  bool writable;       // Orvex saves results in it
  bool takes_quality;  // its results are saved at a quality 1..100
};

// Every format, in the order the program lists them.
std::span<const PictureFormatRow> PictureFormatRows();
const PictureFormatRow& FormatRow(PictureFormat format);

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

// "BMP, PNG, ... or HEIF": every format's name, for messages.
std::string PictureFormatNames();

// How a result is written.
struct SaveOptions {
  PictureFormat format = PictureFormat::Bmp;
  int quality = 95;  // 1..100, for JPEG and WebP
};

// Every extension under which the formats Orvex reads are usually found, for the
// open-picture dialog; lower case, without the dot.
std::span<const std::string_view> ReadableExtensions();

}  // namespace orvex
