/*
 * Identifies a picture format from a file's first bytes and answers questions about formats from
 * one constant table. Each row ties a format to its names, extensions, MIME types and a signature
 * test built on StartsWith. Sniffing runs those tests row by row; the other lookups find a row by
 * its format, and the lists of names and extensions follow the table's order.
 */
#include "io/picture_format.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace orvex {
namespace {

// The length is checked before the bytes are compared, so a head too short for the signature
// simply does not match, and the tests below can be given a head of any size.
bool StartsWith(std::span<const std::uint8_t> head, std::string_view signature, std::size_t at = 0) {
  return head.size() >= at + signature.size() &&
         std::memcmp(head.data() + at, signature.data(), signature.size()) == 0;
}

bool IsBmp(std::span<const std::uint8_t> head) { return StartsWith(head, "BM"); }
bool IsJpeg(std::span<const std::uint8_t> head) { return StartsWith(head, "\xFF\xD8\xFF"); }
bool IsPng(std::span<const std::uint8_t> head) { return StartsWith(head, "\x89PNG\r\n\x1A\n"); }

// Classic and BigTIFF, in either byte order.
bool IsTiff(std::span<const std::uint8_t> head) {
  // The lengths are given because each signature contains a zero byte: without them the view for
  // big-endian classic TIFF would end after "MM" and match any file starting with those letters.
  return StartsWith(head, std::string_view("II*\0", 4)) || StartsWith(head, std::string_view("MM\0*", 4)) ||
         StartsWith(head, std::string_view("II+\0", 4)) || StartsWith(head, std::string_view("MM\0+", 4));
}

// Other kinds of file, such as WAV sound, also start with RIFF, so the form name after the 4-byte
// size has to match too.
bool IsWebp(std::span<const std::uint8_t> head) { return StartsWith(head, "RIFF") && StartsWith(head, "WEBP", 8); }

// An ISO media file whose type box names a HEIF brand (HEVC, AV1 or the structural
// brands), as its major brand or among the compatible ones the head holds.
bool IsHeif(std::span<const std::uint8_t> head) {
  if (!StartsWith(head, "ftyp", 4)) return false;
  const std::size_t box_size = std::size_t{head[0]} << 24 | std::size_t{head[1]} << 16 |
                               std::size_t{head[2]} << 8 | std::size_t{head[3]};
  // Bytes past the type box are not brands, so the search ends with the box or the head, whichever
  // is shorter. A box size of 24 gives the positions 8, 16 and 20; one of 16 gives the major brand
  // alone.
  const std::size_t end = std::min(head.size(), box_size);
  static constexpr std::array<std::string_view, 10> kBrands{"heic", "heix", "heim", "heis", "hevc",
                                                            "hevx", "mif1", "msf1", "avif", "avis"};
  // The major brand at 8, the minor version at 12, compatible brands from 16 on.
  for (std::size_t at = 8; at + 4 <= end; at += at == 8 ? 8 : 4)
    for (std::string_view brand : kBrands)
      if (StartsWith(head, brand, at)) return true;
  return false;
}

constexpr std::array<std::string_view, 1> kBmpExtensions{"bmp"};
constexpr std::array<std::string_view, 1> kBmpTypes{"image/bmp"};
constexpr std::array<std::string_view, 1> kPngExtensions{"png"};
constexpr std::array<std::string_view, 1> kPngTypes{"image/png"};
constexpr std::array<std::string_view, 3> kJpegExtensions{"jpg", "jpeg", "jpe"};
constexpr std::array<std::string_view, 1> kJpegTypes{"image/jpeg"};
constexpr std::array<std::string_view, 2> kTiffExtensions{"tif", "tiff"};
constexpr std::array<std::string_view, 1> kTiffTypes{"image/tiff"};
constexpr std::array<std::string_view, 1> kWebpExtensions{"webp"};
constexpr std::array<std::string_view, 1> kWebpTypes{"image/webp"};
constexpr std::array<std::string_view, 3> kHeifExtensions{"heic", "heif", "avif"};
constexpr std::array<std::string_view, 3> kHeifTypes{"image/heif", "image/heic", "image/avif"};

// Results are offered in this order, the source's own format first (engine/result_format).
constexpr std::array<PictureFormatRow, 6> kRows{{
    {PictureFormat::Bmp, "BMP", "bmp", ".bmp", kBmpExtensions, kBmpTypes, IsBmp, true, false},
    {PictureFormat::Png, "PNG", "png", ".png", kPngExtensions, kPngTypes, IsPng, true, false},
    {PictureFormat::Jpeg, "JPEG", "jpeg", ".jpg", kJpegExtensions, kJpegTypes, IsJpeg, true, true},
    {PictureFormat::Tiff, "TIFF", "tiff", ".tif", kTiffExtensions, kTiffTypes, IsTiff, true, false},
    {PictureFormat::Webp, "WebP", "webp", ".webp", kWebpExtensions, kWebpTypes, IsWebp, true, true},
    {PictureFormat::Heif, "HEIF", "heif", ".heic", kHeifExtensions, kHeifTypes, IsHeif, false, false},
}};

}  // namespace

std::span<const PictureFormatRow> PictureFormatRows() { return kRows; }

const PictureFormatRow& FormatRow(PictureFormat format) {
  for (const PictureFormatRow& row : kRows)
    if (row.format == format) return row;
  throw std::invalid_argument("no such picture format");
}

std::optional<PictureFormat> SniffPictureFormat(std::span<const std::uint8_t> head) {
  for (const PictureFormatRow& row : kRows)
    if (row.signature(head)) return row.format;
  return std::nullopt;
}

std::string_view PictureFormatName(PictureFormat format) { return FormatRow(format).name; }

bool CanWrite(PictureFormat format) { return FormatRow(format).writable; }

std::string_view ResultExtension(PictureFormat format) { return FormatRow(format).result_extension; }

std::string PictureFormatNames() {
  std::string names;
  for (std::size_t i = 0; i < kRows.size(); ++i) {
    // With six rows the name at index 5 is preceded by " or ", those at 1 to 4 by a comma.
    if (i > 0) names += i + 1 == kRows.size() ? " or " : ", ";
    names += kRows[i].name;
  }
  return names;
}

std::span<const std::string_view> ReadableExtensions() {
  // Built once, on the first call; the span returned stays valid because the vector is static and
  // does not change afterwards.
  static const std::vector<std::string_view> kExtensions = [] {
    std::vector<std::string_view> all;
    for (const PictureFormatRow& row : kRows) all.insert(all.end(), row.extensions.begin(), row.extensions.end());
    return all;
  }();
  return kExtensions;
}

}  // namespace orvex
