/*
 * Edits two kinds of metadata block in place, so that neither changes its length and offsets into
 * them stay valid. XmpUpright searches the packet as text and overwrites each orientation number
 * that ValueStart leads it to. ExifWithoutThumbnail follows the TIFF directories through
 * TiffBytes, which checks each access against the block's end, and returns the block as it came
 * when a step towards the second directory fails.
 */
#include "io/upright_metadata.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string_view>

namespace orvex {
namespace {

constexpr std::string_view kOrientation = "tiff:Orientation";

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Where the value after the name at `at` begins: after `="`, `='` or `>`, spaces allowed
// around `=`. npos when what follows the name is no value.
std::size_t ValueStart(std::string_view text, std::size_t at) {
  std::size_t i = at + kOrientation.size();
  while (i < text.size() && IsSpace(text[i])) ++i;
  // After a closing tag this points at whatever follows the element; XmpUpright changes that only
  // if digits come next.
  if (i < text.size() && text[i] == '>') return i + 1;
  if (i >= text.size() || text[i] != '=') return std::string_view::npos;
  ++i;
  while (i < text.size() && IsSpace(text[i])) ++i;
  if (i >= text.size() || (text[i] != '"' && text[i] != '\'')) return std::string_view::npos;
  return i + 1;
}

// A TIFF structure's numbers in its own byte order, read only within its bounds.
class TiffBytes {
 public:
  TiffBytes(std::vector<std::uint8_t>& bytes, std::size_t start, bool big_endian)
      : bytes_(bytes), start_(start), big_endian_(big_endian) {}

  // Takes the most significant byte first: the stored bytes 01 02 read as 0x0102 in big-endian
  // order and as 0x0201 in little-endian.
  std::optional<std::uint32_t> Read(std::size_t offset, int size) const {
    if (!Fits(offset, size)) return std::nullopt;
    std::uint32_t value = 0;
    for (int i = 0; i < size; ++i) {
      const std::uint32_t byte = bytes_[start_ + offset + static_cast<std::size_t>(big_endian_ ? i : size - 1 - i)];
      value = (value << 8) | byte;
    }
    return value;
  }
  bool Fits(std::size_t offset, std::size_t size) const {
    // The first test keeps the subtraction in the second from wrapping below zero.
    return start_ + offset <= bytes_.size() && size <= bytes_.size() - start_ - offset;
  }
  // All or nothing: a range that runs past the end of the block is left untouched.
  void Clear(std::size_t offset, std::size_t size) {
    if (Fits(offset, size)) std::fill_n(bytes_.begin() + static_cast<std::ptrdiff_t>(start_ + offset), size, 0);
  }

 private:
  std::vector<std::uint8_t>& bytes_;
  std::size_t start_;
  bool big_endian_;
};

constexpr std::uint16_t kThumbnailOffsetTag = 0x0201;
constexpr std::uint16_t kThumbnailLengthTag = 0x0202;

}  // namespace

std::vector<std::uint8_t> XmpUpright(std::vector<std::uint8_t> xmp) {
  const std::string_view text(reinterpret_cast<const char*>(xmp.data()), xmp.size());
  std::string_view::size_type at = 0;
  while ((at = text.find(kOrientation, at)) != std::string_view::npos) {
    const std::size_t value = ValueStart(text, at);
    // Moves past this name before any `continue`, or the search would find the same one for ever.
    at += kOrientation.size();
    if (value == std::string_view::npos) continue;
    std::size_t end = value;
    while (end < text.size() && IsSpace(text[end])) ++end;
    const std::size_t digits = end;
    while (end < text.size() && IsDigit(text[end])) ++end;
    if (end == digits) continue;
    // The value's length is kept (its first digit 1, the rest spaces), so that the
    // packet's padding and any offsets into it stay as they were.
    xmp[digits] = '1';
    // A value of 06, for example, becomes a 1 and one space. `text` still views the same bytes, as
    // nothing is resized.
    std::fill(xmp.begin() + static_cast<std::ptrdiff_t>(digits + 1), xmp.begin() + static_cast<std::ptrdiff_t>(end), ' ');
  }
  return xmp;
}

std::vector<std::uint8_t> ExifWithoutThumbnail(std::vector<std::uint8_t> exif) {
  // The length is given because the literal contains zero bytes, at the first of which the view
  // would otherwise end.
  constexpr std::string_view kHeader("Exif\0\0", 6);
  const std::size_t start =
      exif.size() >= kHeader.size() && std::equal(kHeader.begin(), kHeader.end(), exif.begin()) ? kHeader.size() : 0;
  if (exif.size() < start + 8) return exif;
  const bool big_endian = exif[start] == 'M' && exif[start + 1] == 'M';
  if (!big_endian && !(exif[start] == 'I' && exif[start + 1] == 'I')) return exif;
  TiffBytes tiff(exif, start, big_endian);
  if (tiff.Read(2, 2) != 42u) return exif;
  const std::optional<std::uint32_t> first = tiff.Read(4, 4);
  if (!first) return exif;
  const std::optional<std::uint32_t> entries = tiff.Read(*first, 2);
  if (!entries) return exif;
  // A directory is a 2-byte count, 12 bytes an entry, then the 4-byte offset of the next
  // directory. With the first at 8 and 10 entries, the link lies at 8 + 2 + 120 = 130.
  const std::size_t link = std::size_t{*first} + 2 + 12 * std::size_t{*entries};
  const std::optional<std::uint32_t> second = tiff.Read(link, 4);
  if (!second || *second == 0) return exif;
  // The thumbnail's bytes, where the second directory says they are.
  std::optional<std::uint32_t> thumbnail, length;
  if (const std::optional<std::uint32_t> count = tiff.Read(*second, 2)) {
    for (std::size_t i = 0; i < *count; ++i) {
      const std::size_t entry = std::size_t{*second} + 2 + 12 * i;
      const std::optional<std::uint32_t> tag = tiff.Read(entry, 2);
      if (!tag) break;
      // An entry's value field starts 8 bytes in. The offset it holds counts from the TIFF header,
      // as TiffBytes expects.
      if (*tag == kThumbnailOffsetTag) thumbnail = tiff.Read(entry + 8, 4);
      if (*tag == kThumbnailLengthTag) length = tiff.Read(entry + 8, 4);
    }
  }
  if (thumbnail && length) tiff.Clear(*thumbnail, *length);
  // A link of 0 marks the last directory, so readers stop after the first. It is cleared even when
  // no thumbnail range was found.
  tiff.Clear(link, 4);
  return exif;
}

}  // namespace orvex
