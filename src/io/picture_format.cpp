#include "io/picture_format.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace orvex {
namespace {

bool StartsWith(std::span<const std::uint8_t> head, std::string_view signature, std::size_t at = 0) {
  return head.size() >= at + signature.size() &&
         std::memcmp(head.data() + at, signature.data(), signature.size()) == 0;
}

// An ISO media file whose type box names a HEIF brand (HEVC, AV1 or the structural
// brands), as its major brand or among the compatible ones the head holds.
bool IsHeif(std::span<const std::uint8_t> head) {
  if (!StartsWith(head, "ftyp", 4)) return false;
  const std::size_t box_size = std::size_t{head[0]} << 24 | std::size_t{head[1]} << 16 |
                               std::size_t{head[2]} << 8 | std::size_t{head[3]};
  const std::size_t end = std::min(head.size(), box_size);
  static constexpr std::array<std::string_view, 10> kBrands{"heic", "heix", "heim", "heis", "hevc",
                                                            "hevx", "mif1", "msf1", "avif", "avis"};
  // The major brand at 8, the minor version at 12, compatible brands from 16 on.
  for (std::size_t at = 8; at + 4 <= end; at += at == 8 ? 8 : 4)
    for (std::string_view brand : kBrands)
      if (StartsWith(head, brand, at)) return true;
  return false;
}

}  // namespace

std::optional<PictureFormat> SniffPictureFormat(std::span<const std::uint8_t> head) {
  if (StartsWith(head, "BM")) return PictureFormat::Bmp;
  if (StartsWith(head, "\xFF\xD8\xFF")) return PictureFormat::Jpeg;
  if (StartsWith(head, "\x89PNG\r\n\x1A\n")) return PictureFormat::Png;
  // Classic and BigTIFF, in either byte order.
  if (StartsWith(head, std::string_view("II*\0", 4)) || StartsWith(head, std::string_view("MM\0*", 4)) ||
      StartsWith(head, std::string_view("II+\0", 4)) || StartsWith(head, std::string_view("MM\0+", 4)))
    return PictureFormat::Tiff;
  if (StartsWith(head, "RIFF") && StartsWith(head, "WEBP", 8)) return PictureFormat::Webp;
  if (IsHeif(head)) return PictureFormat::Heif;
  return std::nullopt;
}

std::string_view PictureFormatName(PictureFormat format) {
  switch (format) {
    case PictureFormat::Bmp: return "BMP";
    case PictureFormat::Jpeg: return "JPEG";
    case PictureFormat::Png: return "PNG";
    case PictureFormat::Tiff: return "TIFF";
    case PictureFormat::Webp: return "WebP";
    case PictureFormat::Heif: return "HEIF";
  }
  return "?";
}

bool CanWrite(PictureFormat format) { return format != PictureFormat::Heif; }

std::string_view ResultExtension(PictureFormat format) {
  switch (format) {
    case PictureFormat::Bmp: return ".bmp";
    case PictureFormat::Jpeg: return ".jpg";
    case PictureFormat::Png: return ".png";
    case PictureFormat::Tiff: return ".tif";
    case PictureFormat::Webp: return ".webp";
    case PictureFormat::Heif: return ".heic";
  }
  return "";
}

std::span<const std::string_view> ReadableExtensions() {
  static constexpr std::array<std::string_view, 11> kExtensions{
      "bmp", "jpg", "jpeg", "jpe", "png", "tif", "tiff", "webp", "heic", "heif", "avif"};
  return kExtensions;
}

}  // namespace orvex
